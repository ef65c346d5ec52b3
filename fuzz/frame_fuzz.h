#pragma once
#include <cstddef>
#include <cstdint>

namespace dravik::fuzz {
// One fuzz input: never crashes, leaks a reference or writes audio on failure.
int RunOne(const std::uint8_t* data, std::size_t size);
}  // namespace dravik::fuzz
