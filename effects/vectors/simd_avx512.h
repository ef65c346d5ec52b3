// 512-bit operations with the instructions of AVX-512 (F, BW, VL, VBMI);
// see simd_sse2.h. Comparisons give vectors of all-ones lanes, as the
// narrower sets do, so that one algorithm serves every width.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "simd_scalar.h"

namespace dravik::vectors {
namespace {

// Offers the same operations on 64-byte registers, with masked loads and stores for spans shorter
// than a register. AVX-512 comparisons produce bit masks in mask registers, so the wrappers here
// widen each mask back into a vector of all-ones or zero lanes. Select and MoveMask8 go the other
// way and take the high bit of each byte as a mask. Code that chains a comparison into Select or
// And therefore reads the same as at the narrower widths, at the price of these conversions.
struct V512 {
  using R = __m512i;
  static constexpr int kBytes = 64;
  // One bit for each of the 64 bytes; (1 << 64) - 1 would shift by the full width of the type,
  // which is undefined.
  static constexpr std::uint64_t kAllBytes = ~std::uint64_t{0};

  static R Load(const void* p) { return _mm512_loadu_si512(p); }
  // p must be a multiple of 64 here and in the aligned and streaming stores, twice what V256 asks
  // for.
  static R LoadAligned(const void* p) { return _mm512_load_si512(p); }
  static void Store(void* p, R v) { _mm512_storeu_si512(p, v); }
  static void StoreAligned(void* p, R v) { _mm512_store_si512(p, v); }
  // StreamHead finds the 64-byte boundary this store needs. It is weakly ordered, so a fence has
  // to follow the last one.
  static void StoreStream(void* p, R v) { _mm512_stream_si512(static_cast<__m512i*>(p), v); }
  // Only the bytes of `mask` are read or written; the others may lie past
  // the end of a buffer.
  static R LoadMasked(const void* p, __mmask64 mask) { return _mm512_maskz_loadu_epi8(mask, p); }
  // Bit i of the mask stands for byte i, so a rest of 5 bytes takes the mask 0x1F. Memory outside
  // the mask keeps its contents, whereas LoadMasked gives zeros there.
  static void StoreMasked(void* p, R v, __mmask64 mask) { _mm512_mask_storeu_epi8(p, mask, v); }
  static R Zero() { return _mm512_setzero_si512(); }
  static R Set8(std::int8_t v) { return _mm512_set1_epi8(v); }
  static R Set16(std::int16_t v) { return _mm512_set1_epi16(v); }
  static R Set32(std::int32_t v) { return _mm512_set1_epi32(v); }
  static __m128i Count(int n) { return _mm_cvtsi32_si128(n); }
};

inline __m512i And(__m512i a, __m512i b) { return _mm512_and_si512(a, b); }
inline __m512i Or(__m512i a, __m512i b) { return _mm512_or_si512(a, b); }
inline __m512i Xor(__m512i a, __m512i b) { return _mm512_xor_si512(a, b); }
inline __m512i AndNot(__m512i a, __m512i b) { return _mm512_andnot_si512(a, b); }
// As with the AVX2 blend, only the high bit of each mask byte decides, and a set bit picks b.
inline __m512i Select(__m512i mask, __m512i a, __m512i b) {
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(mask), a, b);
}

inline __m512i Add8(__m512i a, __m512i b) { return _mm512_add_epi8(a, b); }
inline __m512i Sub8(__m512i a, __m512i b) { return _mm512_sub_epi8(a, b); }
// The compare yields 64 bits, and movm spreads each into a byte of 0xFF or 0. The order is signed,
// so bytes from 128 up count as negative.
inline __m512i CmpGt8(__m512i a, __m512i b) { return _mm512_movm_epi8(_mm512_cmpgt_epi8_mask(a, b)); }
inline __m512i CmpLt8(__m512i a, __m512i b) { return _mm512_movm_epi8(_mm512_cmplt_epi8_mask(a, b)); }
inline std::uint64_t MoveMask8(__m512i a) { return _mm512_movepi8_mask(a); }

inline __m512i Add16(__m512i a, __m512i b) { return _mm512_add_epi16(a, b); }
inline __m512i Sub16(__m512i a, __m512i b) { return _mm512_sub_epi16(a, b); }
inline __m512i Mullo16(__m512i a, __m512i b) { return _mm512_mullo_epi16(a, b); }
// The upper half of the unsigned 32-bit product: 51200 x 32768 gives 25600. MulhiS16 would read
// both of these factors as negative.
inline __m512i MulhiU16(__m512i a, __m512i b) { return _mm512_mulhi_epu16(a, b); }
inline __m512i MulhiS16(__m512i a, __m512i b) { return _mm512_mulhi_epi16(a, b); }
inline __m512i Max16(__m512i a, __m512i b) { return _mm512_max_epi16(a, b); }
inline __m512i Min16(__m512i a, __m512i b) { return _mm512_min_epi16(a, b); }
inline __m512i CmpGt16(__m512i a, __m512i b) { return _mm512_movm_epi16(_mm512_cmpgt_epi16_mask(a, b)); }
inline __m512i CmpEq16(__m512i a, __m512i b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
template <int N> __m512i Shl16(__m512i a) { return _mm512_slli_epi16(a, N); }
template <int N> __m512i Shr16(__m512i a) { return _mm512_srli_epi16(a, N); }
template <int N> __m512i Sar16(__m512i a) { return _mm512_srai_epi16(a, N); }
// Unlike Shr16, whose count is fixed at compile time, this takes one from Count at run time; 16 or
// more clears the lanes.
inline __m512i Srl16(__m512i a, __m128i count) { return _mm512_srl_epi16(a, count); }
// The 1 is added only where low exceeds mid as unsigned numbers. With mid = low + y modulo 2^16,
// low = 5 and y = 2 give mid = 7 and no carry, while low = 65535 and y = 2 give mid = 1 and a
// carry.
inline __m512i AddCarry16(__m512i x, __m512i low, __m512i mid) {
  return _mm512_add_epi16(x, _mm512_min_epu16(_mm512_subs_epu16(low, mid), _mm512_set1_epi16(1)));
}
inline __m512i Abs16(__m512i a) { return _mm512_abs_epi16(a); }
// No sign instruction at this width: negate where a < 0.
inline __m512i CopySign16(__m512i t, __m512i a) {
  // Lanes with a >= 0 keep t, including those where a is 0; the others become 0 - t.
  return _mm512_mask_sub_epi16(t, _mm512_movepi16_mask(a), _mm512_setzero_si512(), t);
}

inline __m512i Add32(__m512i a, __m512i b) { return _mm512_add_epi32(a, b); }
// Built from a masked move because the direct mask-to-vector instruction for 32-bit lanes belongs
// to AVX-512DQ, which DetectLevel doesn't check for.
inline __m512i Lanes32(__mmask16 m) { return _mm512_maskz_mov_epi32(m, _mm512_set1_epi32(-1)); }
inline __m512i CmpGt32(__m512i a, __m512i b) { return Lanes32(_mm512_cmpgt_epi32_mask(a, b)); }
inline __m512i CmpEq32(__m512i a, __m512i b) { return Lanes32(_mm512_cmpeq_epi32_mask(a, b)); }
inline __m512i MinU32(__m512i a, __m512i b) { return _mm512_min_epu32(a, b); }
inline __m512i Mullo32(__m512i a, __m512i b) { return _mm512_mullo_epi32(a, b); }
template <int N> __m512i Shl32(__m512i a) { return _mm512_slli_epi32(a, N); }
template <int N> __m512i Shr32(__m512i a) { return _mm512_srli_epi32(a, N); }
inline __m512i Srl32(__m512i a, __m128i count) { return _mm512_srl_epi32(a, count); }
// Multiplies signed words and adds neighbouring products into 32-bit lanes, so interleaved inputs
// give x x k + y x m in one step.
inline __m512i Madd16(__m512i a, __m512i b) { return _mm512_madd_epi16(a, b); }
inline __m512i MaddUbs16(__m512i a, __m512i b) { return _mm512_maddubs_epi16(a, b); }

// Interleaves within each of the four 128-bit lanes, so the low result holds bytes 0..7, 16..23,
// 32..39 and 48..55 of both inputs.
inline __m512i UnpackLo8(__m512i a, __m512i b) { return _mm512_unpacklo_epi8(a, b); }
inline __m512i UnpackHi8(__m512i a, __m512i b) { return _mm512_unpackhi_epi8(a, b); }
inline __m512i UnpackLo16(__m512i a, __m512i b) { return _mm512_unpacklo_epi16(a, b); }
inline __m512i UnpackHi16(__m512i a, __m512i b) { return _mm512_unpackhi_epi16(a, b); }
// The result alternates by 128-bit lane: eight bytes from a, eight from b, and so on. That order
// is undone only if a and b came from the matching unpacks; otherwise a permute has to follow.
inline __m512i PackUS16(__m512i a, __m512i b) { return _mm512_packus_epi16(a, b); }
inline __m512i PackS16(__m512i a, __m512i b) { return _mm512_packs_epi16(a, b); }
inline __m512i PackS32(__m512i a, __m512i b) { return _mm512_packs_epi32(a, b); }
// The input is signed although the output is unsigned: -1 becomes 0 and 70000 becomes 65535.
inline __m512i PackUS32(__m512i a, __m512i b) { return _mm512_packus_epi32(a, b); }

}  // namespace
}  // namespace dravik::vectors
