/*
 * Applies the watermark for one instant: the constructor turns the settings and times into an
 * animation state, Video composites with it, and Audio passes the first clip's samples through.
 */
#include "watermark/step.h"

#include <cstring>

#include "bands/bands.h"

namespace dravik::watermark {

Step::Step(const WatermarkSettings& settings, float curTime, float totalTime)
    : animation(Animate(settings, curTime, totalTime)),
      secondIsPrimary(settings.secondIsPrimary != 0) {}

void Step::Video(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n,
                 std::int32_t width, std::int32_t height, std::ptrdiff_t stride) const {
  const std::uint8_t* frames[2] = {a, b};
  const std::uint8_t* primary = frames[Primary()];
  const std::uint8_t* mark = frames[Mark()];
  // The size test comes first so that a negative height never reaches the cast to size_t below,
  // where -1 would become a huge row count. Frames that CompositeApart turns down go through one
  // undivided Composite call.
  if (width <= 0 || height <= 0 || !CompositeApart(primary, mark, out, n, width, height, stride)) {
    return Composite(primary, mark, out, n, width, height, animation, stride);
  }
  // Bands of whole output rows; the watermark's tables are small beside a
  // band's rows and are made per band.
  bands::ForBands(static_cast<std::size_t>(height), bands::MinUnits(3 * static_cast<std::size_t>(width)),
                  [&](std::size_t begin, std::size_t end) {
                    CompositeRows(primary, mark, out, n, width, height, animation,
                                  static_cast<std::int32_t>(begin), static_cast<std::int32_t>(end),
                                  stride);
                  });
}

void Step::Audio(const std::int16_t* a, std::int16_t* out, std::size_t samples) const {
  // Two bytes per sample; memmove allows out to overlap a.
  if (samples != 0) std::memmove(out, a, samples * 2);
}

}  // namespace dravik::watermark
