#include "fade/step.h"

#include "fade/kernels.h"

namespace dravik::fade {

// Before any Start the span is 0 and w is a NaN or an infinity; the
// kernels still give defined bytes through the truncation helpers.
Step::Step(Direction direction, float curTime, float totalTime, std::uint32_t colour_)
    : w(direction == Direction::kIn ? FadeInWeight(curTime, totalTime)
                                    : FadeOutWeight(curTime, totalTime)),
      colour(colour_) {}

void Step::Video(const std::uint8_t* a, std::uint8_t* out, std::size_t pixels) const {
  FadeBytes(a, out, pixels, w, colour);
}

void Step::Audio(const std::int16_t* a, std::int16_t* out, std::size_t samples) const {
  FadeSamples(a, out, samples, w);
}

}  // namespace dravik::fade
