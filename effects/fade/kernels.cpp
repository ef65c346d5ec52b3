#include "fade/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "crossfade/kernels.h"
#include "dravik/framework/arith.h"

#if defined(__x86_64__) || defined(__i386__)
#define DRAVIK_X86 1
#include <immintrin.h>
#endif

namespace dravik::fade {

namespace {

// The per-element formulas, written once so that the plain loops, the
// byte maps and the vector path run the very same operations.
inline std::int32_t FadeValue(std::uint8_t a, double wa, double term) {
  return TruncToInt32(a * wa + term);
}

struct ColourTerms {
  double wa;
  double term[3];  // blue, green, red, each x (1 - w)
};

ColourTerms TermsFor(float w, std::uint32_t colour) {
  const double wa = w;
  const double rest = 1.0 - wa;
  return {wa,
          {static_cast<double>((colour >> 16) & 0xFF) * rest,
           static_cast<double>((colour >> 8) & 0xFF) * rest,
           static_cast<double>(colour & 0xFF) * rest}};
}

#if DRAVIK_X86
bool HasAvx2() { return crossfade::CurrentVectorLevel() == crossfade::VectorLevel::Avx2; }
bool HasSse2() { return crossfade::CurrentVectorLevel() >= crossfade::VectorLevel::Sse2; }

__attribute__((target("avx2"))) std::size_t FadeSamplesAvx2(const std::int16_t* a,
                                                            std::int16_t* out, std::size_t n,
                                                            double wa) {
  const __m256d w = _mm256_set1_pd(wa);
  // The low 16 bits of each 32-bit result, in order.
  const __m128i low16 = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i a32 =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
    const __m256d a0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(a32));
    const __m256d a1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(a32, 1));
    // cvttpd2dq gives INT32_MIN for a NaN or an overflow, as TruncToInt32.
    const __m128i r0 = _mm256_cvttpd_epi32(_mm256_mul_pd(a0, w));
    const __m128i r1 = _mm256_cvttpd_epi32(_mm256_mul_pd(a1, w));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_unpacklo_epi64(_mm_shuffle_epi8(r0, low16), _mm_shuffle_epi8(r1, low16)));
  }
  return i;
}

// For 0 <= w < 1, w = M / 2^E with a 24-bit M and E >= 24, and a x w is
// exact in double precision, so trunc(a x w) = sign(a) x floor(|a| x w).
// |a| <= 32768 fits an unsigned 16-bit lane, and floor(|a| x w) is
// floor(|a| x K / 2^32) >> shift with the 32-bit K = M x 2^(32 - E + shift):
// the high word of |a| x kh plus the carry out of its low word added to
// the high word of |a| x kl. Sixteen samples a vector.
struct FadeWeight {
  std::uint16_t kh = 0;  // K = kh x 2^16 + kl
  std::uint16_t kl = 0;
  int shift = 0;  // the further shift for E > 32; 16 or more gives 0
};

bool ExactFadeWeight(float w, FadeWeight* fw) {
  if (!(w >= 0.0f && w < 1.0f)) return false;
  int e = 0;
  const float f = std::frexp(w, &e);  // w = f x 2^e, 0.5 <= f < 1, or 0
  const std::uint32_t m = static_cast<std::uint32_t>(std::ldexp(f, 24));
  const int E = 24 - e;
  const std::uint32_t k = E <= 32 ? m << (32 - E) : m;
  fw->kh = static_cast<std::uint16_t>(k >> 16);
  fw->kl = static_cast<std::uint16_t>(k & 0xFFFF);
  fw->shift = E <= 32 ? 0 : std::min(E - 32, 16);
  return true;
}

template <bool Shift>
__attribute__((target("avx2"))) std::size_t FadeSamplesExactAvx2(const FadeWeight& w,
                                                                 const std::int16_t* a,
                                                                 std::int16_t* out,
                                                                 std::size_t n) {
  const __m256i kh = _mm256_set1_epi16(static_cast<std::int16_t>(w.kh));
  const __m256i kl = _mm256_set1_epi16(static_cast<std::int16_t>(w.kl));
  const __m128i shift = _mm_cvtsi32_si128(w.shift);
  const __m256i one = _mm256_set1_epi16(1);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i u = _mm256_abs_epi16(va);  // -32768 gives 0x8000, its magnitude unsigned
    const __m256i low = _mm256_mulhi_epu16(u, kl);
    const __m256i mid = _mm256_add_epi16(_mm256_mullo_epi16(u, kh), low);
    const __m256i carry = _mm256_min_epu16(_mm256_subs_epu16(low, mid), one);
    __m256i t = _mm256_add_epi16(_mm256_mulhi_epu16(u, kh), carry);
    if constexpr (Shift) t = _mm256_srl_epi16(t, shift);
    // t < 32768 as w < 1, so its negation is a sample.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_sign_epi16(t, va));
  }
  return i;
}

// The same steps with SSE2: magnitude and sign by the sign mask, the carry
// by a signed compare of biased words.
std::size_t FadeSamplesExactSse2(const FadeWeight& w, const std::int16_t* a, std::int16_t* out,
                                 std::size_t n) {
  const __m128i kh = _mm_set1_epi16(static_cast<std::int16_t>(w.kh));
  const __m128i kl = _mm_set1_epi16(static_cast<std::int16_t>(w.kl));
  const __m128i shift = _mm_cvtsi32_si128(w.shift);
  const __m128i bias = _mm_set1_epi16(static_cast<std::int16_t>(0x8000));
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i sign = _mm_srai_epi16(va, 15);
    const __m128i u = _mm_sub_epi16(_mm_xor_si128(va, sign), sign);
    const __m128i low = _mm_mulhi_epu16(u, kl);
    const __m128i mid = _mm_add_epi16(_mm_mullo_epi16(u, kh), low);
    const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(low, bias), _mm_xor_si128(mid, bias));
    const __m128i t = _mm_srl_epi16(_mm_sub_epi16(_mm_mulhi_epu16(u, kh), carry), shift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_sub_epi16(_mm_xor_si128(t, sign), sign));
  }
  return i;
}
#endif

}  // namespace

float FadeInWeight(float curTime, float totalTime) { return curTime / totalTime; }

float FadeOutWeight(float curTime, float totalTime) {
  return static_cast<float>(1.0 - static_cast<double>(curTime) / static_cast<double>(totalTime));
}

namespace reference {

void FadeBytes(const std::uint8_t* a, std::uint8_t* out, std::size_t pixels, float w,
               std::uint32_t colour) {
  const ColourTerms t = TermsFor(w, colour);
  for (std::size_t k = 0; k < pixels; ++k) {
    const std::uint8_t* in = a + 3 * k;
    std::uint8_t* px = out + 3 * k;
    px[0] = static_cast<std::uint8_t>(FadeValue(in[0], t.wa, t.term[0]));
    px[1] = static_cast<std::uint8_t>(FadeValue(in[1], t.wa, t.term[1]));
    px[2] = static_cast<std::uint8_t>(FadeValue(in[2], t.wa, t.term[2]));
  }
}

void FadeSamples(const std::int16_t* a, std::int16_t* out, std::size_t n, float w) {
  const double wa = w;
  for (std::size_t i = 0; i < n; ++i) out[i] = TruncToSample(a[i] * wa);
}

}  // namespace reference

void FadeBytes(const std::uint8_t* a, std::uint8_t* out, std::size_t pixels, float w,
               std::uint32_t colour) {
  // Each output byte is a function of its input byte and channel: map the
  // 256 values of each channel once, then apply the maps to the frame.
  const ColourTerms t = TermsFor(w, colour);
  crossfade::ByteMaps maps;
  maps.count = 3;
  maps.slope = t.wa;
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) {
      maps.value[c][v] = FadeValue(static_cast<std::uint8_t>(v), t.wa, t.term[c]);
    }
  }
  crossfade::ApplyByteMaps(maps, a, out, 3 * pixels);
}

void FadeSamples(const std::int16_t* a, std::int16_t* out, std::size_t n, float w) {
  if (w == 1.0f) {  // the formula gives the input exactly
    if (n != 0 && out != a) std::memmove(out, a, n * sizeof *out);
    return;
  }
  const double wa = w;
  std::size_t i = 0;
#if DRAVIK_X86
  FadeWeight fw;
  if (ExactFadeWeight(w, &fw)) {
    if (HasAvx2()) {
      i = fw.shift ? FadeSamplesExactAvx2<true>(fw, a, out, n)
                   : FadeSamplesExactAvx2<false>(fw, a, out, n);
    } else if (HasSse2()) {
      i = FadeSamplesExactSse2(fw, a, out, n);
    }
  } else if (HasAvx2()) {
    i = FadeSamplesAvx2(a, out, n, wa);
  }
#endif
  for (; i < n; ++i) out[i] = TruncToSample(a[i] * wa);
}

}  // namespace dravik::fade
