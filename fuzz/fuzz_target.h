#pragma once
#include <cstddef>
#include <cstdint>

namespace dravik::fuzz {
// One fuzz input. A fault ends the process (a trap, an abort or a sanitizer
// report), so libFuzzer keeps the input; the return value is always 0.
int RunOne(const std::uint8_t* data, std::size_t size);
}  // namespace dravik::fuzz
