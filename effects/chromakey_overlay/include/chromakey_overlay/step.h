// One frame of the chroma key, from the host's times to the bytes: the
// component class and the editor adapters both run it. The overlay has no
// frame step.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::chromakey {

struct Step {
  // r = curTime / totalTime in full double precision.
  Step(float curTime, float totalTime);
  // r as a host hands it, already a double-precision ratio (frei0r's
  // position), so that it is not rounded to single precision on the way.
  explicit Step(double ratio) : r(ratio) {}

  // n bytes of clip A scaled by r into `out`, which may be `a`.
  void Video(const std::uint8_t* a, std::uint8_t* out, std::size_t n) const;

  double r;
};

}  // namespace dravik::chromakey
