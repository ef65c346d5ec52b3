/*
 * Fixes one frame's progress and colour at construction, then uses that same progress for picture
 * and sound.
 */
#include "crossfade/step.h"

#include "crossfade/kernels.h"
#include "dravik/numeric/timing.h"

namespace dravik::crossfade {

Step::Step(float curTime, float totalTime, std::uint32_t colour_)
    : p(SingleProgress(curTime, totalTime)), colour(colour_) {}

void Step::Video(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                 std::size_t n) const {
  // Any bit set, the high byte's included, runs the colour step.
  if (colour != 0) {
    // With p = 0.25, a = 100, b = 200 and a colour channel of 255, the blend gives 125 and the
    // pull 157.
    BlendThroughColour(a, b, out, n, p, colour);
  } else {
    BlendBytes(a, b, out, n, p);
  }
}

void Step::Audio(const std::int16_t* a, const std::int16_t* b, std::int16_t* out,
                 std::size_t samples) const {
  BlendSamples(a, b, out, samples, p);
}

}  // namespace dravik::crossfade
