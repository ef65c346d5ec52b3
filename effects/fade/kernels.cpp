#include "fade/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vectors/bytes.h"
#include "vectors/samples.h"
#include "dravik/numeric/arith.h"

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
  vectors::ByteMaps maps;
  maps.count = 3;
  maps.slope = t.wa;
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) {
      maps.value[c][v] = FadeValue(static_cast<std::uint8_t>(v), t.wa, t.term[c]);
    }
  }
  vectors::ApplyByteMaps(maps, a, out, 3 * pixels);
}

void FadeSamples(const std::int16_t* a, std::int16_t* out, std::size_t n, float w) {
  vectors::ScaleSamples(a, out, n, w);
}

}  // namespace dravik::fade
