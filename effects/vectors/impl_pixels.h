// The conversions between 4-byte pixels and packed 3-byte ones, written
// once over a vector type V with byte shuffles inside its 128-bit lanes
// (Shuffle8) and a 32-bit permute across them (Permute32). Included by the
// level source files after their simd_*.h; internal linkage throughout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vectors/ops.h"

namespace dravik::vectors {
namespace {

// The indices for V: a lane holds four 4-byte pixels, or the twelve colour
// bytes of four pixels in its first three 32-bit lanes.
template <class V>
struct PixelIndices {
  static constexpr int kLanes = V::kBytes / 16;
  std::int8_t narrow8[V::kBytes];     // each lane's colour bytes to its front
  std::int32_t narrow32[V::kBytes / 4];  // the lanes' fronts end to end
  std::int32_t widen32[V::kBytes / 4];   // twelve bytes to the front of each lane
  std::int8_t widen8[V::kBytes];      // spread to four pixels, alpha bytes 0

  constexpr PixelIndices() : narrow8(), narrow32(), widen32(), widen8() {
    for (int lane = 0; lane < kLanes; ++lane) {
      for (int i = 0; i < 16; ++i) {
        narrow8[16 * lane + i] = static_cast<std::int8_t>(i < 12 ? i / 3 * 4 + i % 3 : -1);
        widen8[16 * lane + i] = static_cast<std::int8_t>(i % 4 == 3 ? -1 : i / 4 * 3 + i % 4);
      }
      for (int d = 0; d < 4; ++d) widen32[4 * lane + d] = d < 3 ? 3 * lane + d : 0;
    }
    for (int d = 0; d < V::kBytes / 4; ++d) narrow32[d] = d < 3 * kLanes ? d / 3 * 4 + d % 3 : 0;
  }
};

template <class V>
constexpr PixelIndices<V> kPixelIndices{};

// The pixels of a vector a step. Each step loads or stores a whole vector
// on the 3-byte side, of which only the first three quarters are its
// pixels' (the next step rewrites the rest), so the loop stops where a
// whole vector no longer fits there; the caller does the last pixels.
template <class V>
std::size_t DropAlphaOf(const std::uint8_t* rgba, std::uint8_t* rgb, std::size_t pixels) {
  constexpr std::size_t kStep = V::kBytes / 4;
  const auto narrow8 = V::Load(kPixelIndices<V>.narrow8);
  const auto narrow32 = V::Load(kPixelIndices<V>.narrow32);
  std::size_t k = 0;
  for (; 3 * k + V::kBytes <= 3 * pixels; k += kStep) {
    V::Store(rgb + 3 * k, Permute32(Shuffle8(V::Load(rgba + 4 * k), narrow8), narrow32));
  }
  return k;
}

// The alpha source is read before the step's store, so it may be the
// output itself.
template <class V>
std::size_t AddAlphaOf(const std::uint8_t* rgb, const std::uint8_t* alphaFrom,
                       std::uint8_t* rgba, std::size_t pixels) {
  constexpr std::size_t kStep = V::kBytes / 4;
  const auto widen32 = V::Load(kPixelIndices<V>.widen32);
  const auto widen8 = V::Load(kPixelIndices<V>.widen8);
  const auto alpha = V::Set32(static_cast<std::int32_t>(0xFF000000u));
  std::size_t k = 0;
  for (; 3 * k + V::kBytes <= 3 * pixels; k += kStep) {
    const auto colour = Shuffle8(Permute32(V::Load(rgb + 3 * k), widen32), widen8);
    const auto kept = And(V::Load(alphaFrom + 4 * k), alpha);
    V::Store(rgba + 4 * k, Or(colour, kept));
  }
  return k;
}

}  // namespace
}  // namespace dravik::vectors
