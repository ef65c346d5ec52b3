#include "wipe/step.h"

#include "dravik/numeric/timing.h"

namespace dravik::wipe {

Step::Step(float curTime, float totalTime, std::int32_t type_, Tiling tiling_)
    : p(ClampedProgress(SingleProgress(curTime, totalTime))), type(type_), tiling(tiling_) {}

bool Step::Video(const Frames& f) const {
  if (f.width <= 0 || f.height <= 0) return false;
  return RunPattern(type, f, p, tiling);
}

void Step::Audio(const std::int16_t* a, const std::int16_t* b, std::int16_t* out,
                 std::size_t samples) const {
  MixAudio(a, b, out, samples, p);
}

}  // namespace dravik::wipe
