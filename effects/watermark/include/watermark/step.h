// One frame of the watermark, from the host's times to the bytes: the
// animation state, the roles of the two clips and the rectangle. The
// component class and the editor adapters both run it, so every host gets
// the same output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "watermark/kernels.h"
#include "watermark/settings.h"

namespace dravik::watermark {

struct Step {
  Step(const WatermarkSettings& settings, float curTime, float totalTime);

  // Which of the two clips (0: A, 1: B) is the background; the other is
  // drawn over it.
  std::size_t Primary() const { return secondIsPrimary ? 1 : 0; }
  std::size_t Mark() const { return 1 - Primary(); }
  Layout Rectangle(std::int32_t width, std::int32_t height) const {
    return Place(animation, width, height);
  }

  // `out` and the primary clip's frame hold n bytes, the other clip's
  // 3 x W x H, and n >= 3 x W x H; the output is apart from both inputs.
  // With a `stride`, each frame is H rows of 3 x W bytes that far apart
  // (negative: row 0 lies last in memory) and n is 3 x W x H.
  void Video(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n,
             std::int32_t width, std::int32_t height, std::ptrdiff_t stride = 0) const;
  // Clip A's audio, whichever clip is the background; `out` may be `a`.
  void Audio(const std::int16_t* a, std::int16_t* out, std::size_t samples) const;

  Animation animation;
  bool secondIsPrimary;
};

}  // namespace dravik::watermark
