// Scalar helpers for the level source files; see simd_sse2.h.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace dravik::vectors {
namespace {

// The x86 truncating conversion, as TruncToInt32 in the plain code.
inline std::int32_t TruncSd(double v) { return _mm_cvttsd_si32(_mm_set_sd(v)); }

}  // namespace
}  // namespace dravik::vectors
