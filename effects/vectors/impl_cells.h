// The wipe's cell rows over a vector type V; see impl_bytes.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vectors/wipe_ops.h"

namespace dravik::vectors {
namespace {

// Cells narrower than a cache line make span copies touch nearly every line
// of both sources anyway, and stop the prefetcher at every span; a select
// over whole vectors of both rows streams instead. Each byte carries the
// cell phase of its pixel, advanced by a group's pixel count per group of
// V::kBytes pixels (three vectors); phases stay below period + group,
// within a signed byte for periods up to 95 and groups up to 32.
template <class V>
std::int32_t CellPhases(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                        std::int32_t width, std::int32_t phase, std::int32_t fill,
                        std::int32_t period) {
  using R = typename V::R;
  constexpr std::int32_t kPixels = V::kBytes;
  std::int8_t start[3 * kPixels];
  for (std::int32_t k = 0; k < kPixels; ++k) {
    start[3 * k] = start[3 * k + 1] = start[3 * k + 2] = static_cast<std::int8_t>(phase);
    if (++phase == period) phase = 0;
  }
  R ph[3];
  for (int v = 0; v < 3; ++v) ph[v] = V::Load(start + V::kBytes * v);
  const R fillV = V::Set8(static_cast<std::int8_t>(fill));
  const R periodV = V::Set8(static_cast<std::int8_t>(period));
  const R lastV = V::Set8(static_cast<std::int8_t>(period - 1));
  const R stepV = V::Set8(static_cast<std::int8_t>(kPixels));
  std::int32_t j = 0;
  for (; j + kPixels <= width; j += kPixels) {
    const std::size_t at = 3 * static_cast<std::size_t>(j);
    for (int v = 0; v < 3; ++v) {
      const std::size_t o = at + V::kBytes * v;
      V::Store(out + o, Select(CmpLt8(ph[v], fillV), V::Load(a + o), V::Load(b + o)));
      const R next = Add8(ph[v], stepV);
      ph[v] = Sub8(next, And(CmpGt8(next, lastV), periodV));
    }
  }
  return j;
}

// The same from a cycle of exactly computed byte masks, made once per frame
// and per cell phase (the choice repeats every lcm(pixels, period) pixels):
// no phase arithmetic per vector.
template <class V>
std::int32_t CellMasked(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                        std::int32_t width, const std::int8_t* masks, std::int32_t groups) {
  constexpr std::int32_t kPixels = kCellMaskPixels;
  static_assert(3 * kPixels % V::kBytes == 0);
  std::int32_t j = 0;
  std::int32_t g = 0;
  for (; j + kPixels <= width; j += kPixels) {
    const std::size_t at = 3 * static_cast<std::size_t>(j);
    const std::int8_t* mask = masks + 3 * kPixels * g;
    for (int v = 0; v < 3 * kPixels; v += V::kBytes) {
      V::Store(out + at + v, Select(V::Load(mask + v), V::Load(a + at + v), V::Load(b + at + v)));
    }
    if (++g == groups) g = 0;
  }
  return j;
}

}  // namespace
}  // namespace dravik::vectors
