// The per-byte arithmetic contract shared by every kernel.
#pragma once

#include <cstdint>

namespace dravik {

// Double to 32-bit integer, truncating toward zero, as the x86 truncating
// conversion does: a NaN or a value outside the 32-bit range gives
// INT32_MIN. Every kernel converts through this so that out-of-range
// progress never reaches undefined behaviour. Written portably (on x86 it
// compiles to two compares and that conversion): only the vector layer
// names instruction sets.
inline std::int32_t TruncToInt32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// The low 8 or 16 bits of a truncated result, as the effects store them.
inline std::uint8_t TruncToByte(double v) { return static_cast<std::uint8_t>(TruncToInt32(v)); }
inline std::int16_t TruncToSample(double v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(TruncToInt32(v)));
}

}  // namespace dravik
