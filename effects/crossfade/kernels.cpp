#include "crossfade/kernels.h"

#include "dravik/framework/arith.h"

namespace dravik::crossfade {

namespace reference {

void BlendBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n,
                float p) {
  const double wb = p;
  const double wa = 1.0 - wb;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = TruncToByte(b[i] * wb + a[i] * wa);
  }
}

void PullTowardColour(std::uint8_t* out, std::size_t pixels, float p, std::uint32_t colour) {
  const double m = p < 0.5f ? static_cast<double>(p) : 1.0 - static_cast<double>(p);
  const double keep = 1.0 - m;
  const double red = m * static_cast<double>(colour & 0xFF);
  const double green = m * static_cast<double>((colour >> 8) & 0xFF);
  const double blue = m * static_cast<double>((colour >> 16) & 0xFF);
  for (std::size_t k = 0; k < pixels; ++k) {
    std::uint8_t* px = out + 3 * k;
    px[0] = TruncToByte(px[0] * keep + blue);
    px[1] = TruncToByte(px[1] * keep + green);
    px[2] = TruncToByte(px[2] * keep + red);
  }
}

void BlendSamples(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n,
                  float p) {
  const double wb = p;
  const double wa = 1.0 - wb;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = TruncToSample(b[i] * wb + a[i] * wa);
  }
}

}  // namespace reference

void BlendBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n,
                float p) {
  reference::BlendBytes(a, b, out, n, p);
}

void PullTowardColour(std::uint8_t* out, std::size_t pixels, float p, std::uint32_t colour) {
  reference::PullTowardColour(out, pixels, p, colour);
}

void BlendSamples(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n,
                  float p) {
  reference::BlendSamples(a, b, out, n, p);
}

}  // namespace dravik::crossfade
