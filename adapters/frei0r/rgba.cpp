#include "rgba.h"

namespace dravik::adapters::frei0r {

void RgbaToRgb(const std::uint8_t* __restrict rgba, std::uint8_t* __restrict rgb,
               std::size_t pixels) {
  for (std::size_t k = 0; k < pixels; ++k) {
    rgb[3 * k] = rgba[4 * k];
    rgb[3 * k + 1] = rgba[4 * k + 1];
    rgb[3 * k + 2] = rgba[4 * k + 2];
  }
}

void RgbToRgba(const std::uint8_t* __restrict rgb, const std::uint8_t* alphaFrom,
               std::uint8_t* rgba, std::size_t pixels) {
  for (std::size_t k = 0; k < pixels; ++k) {
    const std::uint8_t alpha = alphaFrom[4 * k + 3];
    rgba[4 * k] = rgb[3 * k];
    rgba[4 * k + 1] = rgb[3 * k + 1];
    rgba[4 * k + 2] = rgb[3 * k + 2];
    rgba[4 * k + 3] = alpha;
  }
}

}  // namespace dravik::adapters::frei0r
