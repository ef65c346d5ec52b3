#include "fade/kernels.h"

#include "dravik/framework/arith.h"

namespace dravik::fade {

float FadeInWeight(float curTime, float totalTime) { return curTime / totalTime; }

float FadeOutWeight(float curTime, float totalTime) {
  return static_cast<float>(1.0 - static_cast<double>(curTime) / static_cast<double>(totalTime));
}

namespace reference {

void FadeBytes(const std::uint8_t* a, std::uint8_t* out, std::size_t pixels, float w,
               std::uint32_t colour) {
  const double wa = w;
  const double rest = 1.0 - wa;
  const double cb = static_cast<double>((colour >> 16) & 0xFF) * rest;
  const double cg = static_cast<double>((colour >> 8) & 0xFF) * rest;
  const double cr = static_cast<double>(colour & 0xFF) * rest;
  for (std::size_t k = 0; k < pixels; ++k) {
    const std::uint8_t* in = a + 3 * k;
    std::uint8_t* px = out + 3 * k;
    px[0] = TruncToByte(in[0] * wa + cb);
    px[1] = TruncToByte(in[1] * wa + cg);
    px[2] = TruncToByte(in[2] * wa + cr);
  }
}

void FadeSamples(const std::int16_t* a, std::int16_t* out, std::size_t n, float w) {
  const double wa = w;
  for (std::size_t i = 0; i < n; ++i) out[i] = TruncToSample(a[i] * wa);
}

}  // namespace reference

void FadeBytes(const std::uint8_t* a, std::uint8_t* out, std::size_t pixels, float w,
               std::uint32_t colour) {
  reference::FadeBytes(a, out, pixels, w, colour);
}

void FadeSamples(const std::int16_t* a, std::int16_t* out, std::size_t n, float w) {
  reference::FadeSamples(a, out, n, w);
}

}  // namespace dravik::fade
