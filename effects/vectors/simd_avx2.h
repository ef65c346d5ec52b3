// 256-bit operations with the instructions of AVX2; see simd_sse2.h.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "simd_scalar.h"

namespace dravik::vectors {
namespace {

// Puts the AVX2 intrinsics behind short names, so that an algorithm written against those names
// works in steps of 32 bytes. The struct holds what argument types alone can't select: the
// register type, its width, the loads and stores and the constants. The free functions are
// overloads on the register type. Comparisons yield lanes of all ones or all zeros, ready for And,
// Select and MoveMask8. The unnamed namespace gives each including source file its own copies,
// which the linker can't merge with another file's.
struct V256 {
  using R = __m256i;
  static constexpr int kBytes = 32;
  // MoveMask8 gives this value when the high bit of every byte is set, one bit per byte.
  static constexpr std::uint64_t kAllBytes = 0xFFFFFFFF;

  static R Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  // p must be a multiple of 32, or the load may fault; Load takes any address.
  static R LoadAligned(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }
  static void Store(void* p, R v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  static void StoreAligned(void* p, R v) { _mm256_store_si256(static_cast<__m256i*>(p), v); }
  // Needs p on a 32-byte boundary. Streamed stores are weakly ordered, so a loop of them needs a
  // store fence before another thread is told that the data is ready.
  static void StoreStream(void* p, R v) { _mm256_stream_si256(static_cast<__m256i*>(p), v); }
  static R Zero() { return _mm256_setzero_si256(); }
  static R Set8(std::int8_t v) { return _mm256_set1_epi8(v); }
  static R Set16(std::int16_t v) { return _mm256_set1_epi16(v); }
  static R Set32(std::int32_t v) { return _mm256_set1_epi32(v); }
  // The shift instructions read the count from the low 64 bits of this register; the bits above n
  // are zeroed here.
  static __m128i Count(int n) { return _mm_cvtsi32_si128(n); }
};

inline __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
inline __m256i Xor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
// The complement falls on the first operand: ~a & b.
inline __m256i AndNot(__m256i a, __m256i b) { return _mm256_andnot_si256(a, b); }
// Takes b where the high bit of the mask byte is set and a elsewhere, the reverse of the order in
// `mask ? a : b`.
inline __m256i Select(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(a, b, mask); }

inline __m256i Add8(__m256i a, __m256i b) { return _mm256_add_epi8(a, b); }
inline __m256i Sub8(__m256i a, __m256i b) { return _mm256_sub_epi8(a, b); }
// The comparison is signed: a byte of 200 counts as -56 and is below 100.
inline __m256i CmpGt8(__m256i a, __m256i b) { return _mm256_cmpgt_epi8(a, b); }
inline __m256i CmpLt8(__m256i a, __m256i b) { return _mm256_cmpgt_epi8(b, a); }
inline std::uint64_t MoveMask8(__m256i a) {
  // The intrinsic returns an int, negative when byte 31 is set; without the step through 32
  // unsigned bits the sign would fill the upper half and the result could not equal kAllBytes.
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(a));
}

inline __m256i Add16(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
inline __m256i Sub16(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
inline __m256i Mullo16(__m256i a, __m256i b) { return _mm256_mullo_epi16(a, b); }
inline __m256i MulhiU16(__m256i a, __m256i b) { return _mm256_mulhi_epu16(a, b); }
inline __m256i MulhiS16(__m256i a, __m256i b) { return _mm256_mulhi_epi16(a, b); }
inline __m256i Max16(__m256i a, __m256i b) { return _mm256_max_epi16(a, b); }
inline __m256i Min16(__m256i a, __m256i b) { return _mm256_min_epi16(a, b); }
inline __m256i CmpGt16(__m256i a, __m256i b) { return _mm256_cmpgt_epi16(a, b); }
inline __m256i CmpEq16(__m256i a, __m256i b) { return _mm256_cmpeq_epi16(a, b); }
template <int N> __m256i Shl16(__m256i a) { return _mm256_slli_epi16(a, N); }
template <int N> __m256i Shr16(__m256i a) { return _mm256_srli_epi16(a, N); }
template <int N> __m256i Sar16(__m256i a) { return _mm256_srai_epi16(a, N); }
// One count serves all lanes, and a count of 16 or more gives 0, which an ExactWeight shift of 16
// relies on.
inline __m256i Srl16(__m256i a, __m128i count) { return _mm256_srl_epi16(a, count); }
// Adds 1 to x where low > mid, unsigned. If mid is low plus another term modulo 2^16, that is the
// lost carry: 0xFFF0 + 0x20 wraps to 0x0010, the saturating difference is 0xFFE0, and the minimum
// makes it 1. Without a wrap the difference is 0.
inline __m256i AddCarry16(__m256i x, __m256i low, __m256i mid) {
  return _mm256_add_epi16(x, _mm256_min_epu16(_mm256_subs_epu16(low, mid), _mm256_set1_epi16(1)));
}
// -32768 stays 0x8000, which is right only if the result is then read as unsigned 32768.
inline __m256i Abs16(__m256i a) { return _mm256_abs_epi16(a); }
// sign_epi16 also zeroes t where a is 0; every caller's t is 0 there.
inline __m256i CopySign16(__m256i t, __m256i a) { return _mm256_sign_epi16(t, a); }

inline __m256i Add32(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
inline __m256i CmpGt32(__m256i a, __m256i b) { return _mm256_cmpgt_epi32(a, b); }
inline __m256i CmpEq32(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(a, b); }
// Together with CmpEq32 this gives an unsigned comparison: MinU32(a, b) equals a exactly where a
// <= b.
inline __m256i MinU32(__m256i a, __m256i b) { return _mm256_min_epu32(a, b); }
inline __m256i Mullo32(__m256i a, __m256i b) { return _mm256_mullo_epi32(a, b); }
template <int N> __m256i Shl32(__m256i a) { return _mm256_slli_epi32(a, N); }
template <int N> __m256i Shr32(__m256i a) { return _mm256_srli_epi32(a, N); }
inline __m256i Srl32(__m256i a, __m128i count) { return _mm256_srl_epi32(a, count); }
inline __m256i Madd16(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }
// a is read as unsigned bytes and b as signed ones, so the operands can't be swapped. Pair sums
// saturate: 255 x 64 twice gives 32640, but 255 x 127 twice is cut to 32767.
inline __m256i MaddUbs16(__m256i a, __m256i b) { return _mm256_maddubs_epi16(a, b); }

// The unpacks work within each 128-bit half: this one interleaves bytes 0..7 and 16..23, not the
// first 16.
inline __m256i UnpackLo8(__m256i a, __m256i b) { return _mm256_unpacklo_epi8(a, b); }
inline __m256i UnpackHi8(__m256i a, __m256i b) { return _mm256_unpackhi_epi8(a, b); }
inline __m256i UnpackLo16(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
inline __m256i UnpackHi16(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }
// Saturates signed words to 0..255, so -5 gives 0 and 300 gives 255. The packs also work by
// halves, so packing the results of UnpackLo8 and UnpackHi8 restores the original byte order.
inline __m256i PackUS16(__m256i a, __m256i b) { return _mm256_packus_epi16(a, b); }
inline __m256i PackS16(__m256i a, __m256i b) { return _mm256_packs_epi16(a, b); }
inline __m256i PackS32(__m256i a, __m256i b) { return _mm256_packs_epi32(a, b); }
inline __m256i PackUS32(__m256i a, __m256i b) { return _mm256_packus_epi32(a, b); }
// Bytes of a by index within each 128-bit lane (a set high bit gives 0),
// and 32-bit lanes of a by index across the whole register.
inline __m256i Shuffle8(__m256i a, __m256i index) { return _mm256_shuffle_epi8(a, index); }
// Only the low three bits of each index count, so an index of 9 picks lane 1.
inline __m256i Permute32(__m256i a, __m256i index) { return _mm256_permutevar8x32_epi32(a, index); }

}  // namespace
}  // namespace dravik::vectors
