#include "fade/kernels.h"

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
  if (HasAvx2()) i = FadeSamplesAvx2(a, out, n, wa);
#endif
  for (; i < n; ++i) out[i] = TruncToSample(a[i] * wa);
}

}  // namespace dravik::fade
