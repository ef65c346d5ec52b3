// One frame of the wipe, from the host's times to the bytes: the
// component class and the editor adapters both run it, so every host gets
// the same output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wipe/kernels.h"

namespace dravik::wipe {

struct Step {
  // p = curTime / totalTime in single precision, clamped to 0..1 (a NaN
  // counting as 0): the patterns index rows and columns from it, so a p
  // outside that range would reach past the row.
  Step(float curTime, float totalTime, std::int32_t type, Tiling tiling);

  // Runs the pattern over the three frames (each 3 x W x H bytes, row 0 at
  // the bottom, the output apart from both inputs). A code outside 1..13
  // writes nothing, as does a frame without pixels, however many rows of
  // nothing it has; returns whether a pattern ran.
  bool Video(const Frames& frames) const;
  void Audio(const std::int16_t* a, const std::int16_t* b, std::int16_t* out,
             std::size_t samples) const;

  float p;
  std::int32_t type;
  Tiling tiling;
};

}  // namespace dravik::wipe
