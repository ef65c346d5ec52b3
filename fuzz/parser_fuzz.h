#pragma once
#include <cstddef>
#include <cstdint>

namespace dravik::fuzz {
// One parser input: never crashes, and a registry text that parses
// round-trips through its own text.
int RunParser(const std::uint8_t* data, std::size_t size);
}  // namespace dravik::fuzz
