// 128-bit operations with the instructions of SSE2, for the algorithms of
// the impl_*.h headers. Included only by the level source files, each
// compiled for its own instruction set: everything here has internal
// linkage, so no copy built for one level can stand in for another's.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "simd_scalar.h"

namespace dravik::vectors {
namespace {

struct V128 {
  using R = __m128i;
  static constexpr int kBytes = 16;
  static constexpr std::uint64_t kAllBytes = 0xFFFF;  // one bit per byte of a movemask

  static R Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static R LoadAligned(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
  static void Store(void* p, R v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  static void StoreAligned(void* p, R v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
  // Aligned, past the cache (a fence must follow before others read it).
  static void StoreStream(void* p, R v) { _mm_stream_si128(static_cast<__m128i*>(p), v); }
  static R Zero() { return _mm_setzero_si128(); }
  static R Set8(std::int8_t v) { return _mm_set1_epi8(v); }
  static R Set16(std::int16_t v) { return _mm_set1_epi16(v); }
  static R Set32(std::int32_t v) { return _mm_set1_epi32(v); }
  // A shift count for Srl16 and Srl32.
  static __m128i Count(int n) { return _mm_cvtsi32_si128(n); }
};

inline __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
inline __m128i Xor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
inline __m128i AndNot(__m128i a, __m128i b) { return _mm_andnot_si128(a, b); }  // ~a & b
// Bytes of b where the mask byte is set, of a elsewhere.
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_andnot_si128(mask, a), _mm_and_si128(mask, b));
}

inline __m128i Add8(__m128i a, __m128i b) { return _mm_add_epi8(a, b); }
inline __m128i Sub8(__m128i a, __m128i b) { return _mm_sub_epi8(a, b); }
inline __m128i CmpGt8(__m128i a, __m128i b) { return _mm_cmpgt_epi8(a, b); }
inline __m128i CmpLt8(__m128i a, __m128i b) { return _mm_cmplt_epi8(a, b); }
inline std::uint64_t MoveMask8(__m128i a) { return static_cast<std::uint32_t>(_mm_movemask_epi8(a)); }

inline __m128i Add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline __m128i Sub16(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
inline __m128i Mullo16(__m128i a, __m128i b) { return _mm_mullo_epi16(a, b); }
inline __m128i MulhiU16(__m128i a, __m128i b) { return _mm_mulhi_epu16(a, b); }
inline __m128i MulhiS16(__m128i a, __m128i b) { return _mm_mulhi_epi16(a, b); }
inline __m128i Max16(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
inline __m128i Min16(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
inline __m128i CmpGt16(__m128i a, __m128i b) { return _mm_cmpgt_epi16(a, b); }
inline __m128i CmpEq16(__m128i a, __m128i b) { return _mm_cmpeq_epi16(a, b); }
template <int N> __m128i Shl16(__m128i a) { return _mm_slli_epi16(a, N); }
template <int N> __m128i Shr16(__m128i a) { return _mm_srli_epi16(a, N); }
template <int N> __m128i Sar16(__m128i a) { return _mm_srai_epi16(a, N); }
inline __m128i Srl16(__m128i a, __m128i count) { return _mm_srl_epi16(a, count); }
// x + 1 where mid < low as unsigned words: the carry out of a low word.
// SSE2 compares words signed only, so both are biased first.
inline __m128i AddCarry16(__m128i x, __m128i low, __m128i mid) {
  const __m128i bias = _mm_set1_epi16(static_cast<std::int16_t>(0x8000));
  return _mm_sub_epi16(x, _mm_cmpgt_epi16(_mm_xor_si128(low, bias), _mm_xor_si128(mid, bias)));
}
// |a| (0x8000 for -32768, its magnitude unsigned), and t with the sign of a.
inline __m128i Abs16(__m128i a) {
  const __m128i sign = _mm_srai_epi16(a, 15);
  return _mm_sub_epi16(_mm_xor_si128(a, sign), sign);
}
inline __m128i CopySign16(__m128i t, __m128i a) {
  const __m128i sign = _mm_srai_epi16(a, 15);
  return _mm_sub_epi16(_mm_xor_si128(t, sign), sign);
}

inline __m128i Add32(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
inline __m128i CmpGt32(__m128i a, __m128i b) { return _mm_cmpgt_epi32(a, b); }
template <int N> __m128i Shr32(__m128i a) { return _mm_srli_epi32(a, N); }
inline __m128i Madd16(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }

// Within each 128-bit lane, as the wider sets do.
inline __m128i UnpackLo8(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
inline __m128i UnpackHi8(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }
inline __m128i PackUS16(__m128i a, __m128i b) { return _mm_packus_epi16(a, b); }
inline __m128i PackS16(__m128i a, __m128i b) { return _mm_packs_epi16(a, b); }
inline __m128i PackS32(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }

}  // namespace
}  // namespace dravik::vectors
