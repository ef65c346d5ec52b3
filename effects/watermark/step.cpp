/*
 * Computes the animation state once at construction, then composites video with it; audio passes
 * through unchanged.
 */
#include "watermark/step.h"

#include <cstring>

namespace dravik::watermark {

Step::Step(const WatermarkSettings& settings, float curTime, float totalTime)
    : animation(Animate(settings, curTime, totalTime)),
      secondIsPrimary(settings.secondIsPrimary != 0) {}

void Step::Video(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n,
                 std::int32_t width, std::int32_t height) const {
  // With secondIsPrimary set the indices are 1 and 0, so a is drawn over b.
  const std::uint8_t* frames[2] = {a, b};
  Composite(frames[Primary()], frames[Mark()], out, n, width, height, animation);
}

void Step::Audio(const std::int16_t* a, std::int16_t* out, std::size_t samples) const {
  // memmove allows out to be a; the test keeps an empty span's null pointers away from it.
  if (samples != 0) std::memmove(out, a, samples * 2);
}

}  // namespace dravik::watermark
