/*
 * Draws one frame of a wipe and mixes its sound, both from a single progress value fixed when the
 * step is built, so picture and sound stay at the same point.
 */
#include "wipe/step.h"

#include "bands/bands.h"
#include "dravik/numeric/timing.h"

namespace dravik::wipe {

Step::Step(float curTime, float totalTime, std::int32_t type_, Tiling tiling_)
    : p(ClampedProgress(SingleProgress(curTime, totalTime))), type(type_), tiling(tiling_) {}

bool Step::Video(const Frames& f) const {
  if (f.width <= 0 || f.height <= 0) return false;
  // The empty row range 0 to 0 is a trial call: a refusal shows here, before any band starts,
  // because the bands drop the result of their own calls.
  if (!IsWipeType(type) || !RunPatternRows(type, f, p, tiling, 0, 0)) return false;
  // Bands of whole rows; each writes only its own rows of the output.
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(f.width);
  bands::ForBands(static_cast<std::size_t>(f.height), bands::MinUnits(rowBytes),
                  [&](std::size_t begin, std::size_t end) {
                    RunPatternRows(type, f, p, tiling, static_cast<std::int32_t>(begin),
                                   static_cast<std::int32_t>(end));
                  });
  return true;
}

void Step::Audio(const std::int16_t* a, const std::int16_t* b, std::int16_t* out,
                 std::size_t samples) const {
  MixAudio(a, b, out, samples, p);
}

}  // namespace dravik::wipe
