#include "fade/kernels.h"

#include <cmath>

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

// For 0 <= w < 1, w = m / 2^shift with a 24-bit m and shift >= 24, and
// a x w is exact in double precision, so trunc(a x w) = sign(a) x
// floor(|a| x m / 2^shift). With m = mh x 256 + ml that is
// (|a| x mh + floor(|a| x ml / 256)) >> (shift - 8), which stays below 2^31.
__attribute__((target("avx2"))) std::size_t FadeSamplesExactAvx2(const std::int16_t* a,
                                                                 std::int16_t* out, std::size_t n,
                                                                 std::int32_t m, int shift) {
  const __m256i mh = _mm256_set1_epi32(m >> 8);
  const __m256i ml = _mm256_set1_epi32(m & 0xFF);
  const __m128i count = _mm_cvtsi32_si128(shift - 8);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i r[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i a32 = _mm256_cvtepi16_epi32(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 8 * h)));
      const __m256i u = _mm256_abs_epi32(a32);
      const __m256i x = _mm256_add_epi32(_mm256_mullo_epi32(u, mh),
                                         _mm256_srli_epi32(_mm256_mullo_epi32(u, ml), 8));
      r[h] = _mm256_sign_epi32(_mm256_srl_epi32(x, count), a32);
    }
    // |result| < 32768, so packing does not saturate; packing works per
    // 128-bit lane, which the permute puts back in order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute4x64_epi64(_mm256_packs_epi32(r[0], r[1]), 0xD8));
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
  const double wa = w;
  std::size_t i = 0;
#if DRAVIK_X86
  if (HasAvx2()) {
    if (w >= 0.0f && w < 1.0f) {
      int e = 0;
      const float f = std::frexp(w, &e);  // w = f x 2^e, 0.5 <= f < 1, or 0
      i = FadeSamplesExactAvx2(a, out, n, static_cast<std::int32_t>(std::ldexp(f, 24)), 24 - e);
    } else {
      i = FadeSamplesAvx2(a, out, n, wa);
    }
  }
#endif
  for (; i < n; ++i) out[i] = TruncToSample(a[i] * wa);
}

}  // namespace dravik::fade
