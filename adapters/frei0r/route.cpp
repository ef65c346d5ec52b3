#include "route.h"

#include <algorithm>

#include "adapters/common/layout.h"
#include "chromakey_overlay/step.h"
#include "crossfade/step.h"
#include "fade/step.h"
#include "rgba.h"

namespace dravik::adapters::frei0r {

namespace {

// Packed pixels are converted a strip at a time, so the scratch stays in
// the cache and no host needs to give us memory per frame.
constexpr std::size_t kStrip = 4096;

}  // namespace

void Run(Effect effect, const Settings& settings, const std::uint8_t* a, const std::uint8_t* b,
         std::uint8_t* out, std::size_t pixels) {
  // The effects measure progress as curTime / totalTime over the span.
  const float curTime = static_cast<float>(settings.position);
  constexpr float kSpan = 1.0f;
  const std::uint32_t colour = ForRedFirst(settings.colour);
  const crossfade::Step crossFade(curTime, kSpan, colour);
  const fade::Step fade(effect == Effect::kFadeOut ? fade::Direction::kOut : fade::Direction::kIn,
                        curTime, kSpan, colour);
  const chromakey::Step key(curTime, kSpan);

  std::uint8_t packedA[3 * kStrip];
  std::uint8_t packedB[3 * kStrip];
  for (std::size_t at = 0; at < pixels; at += kStrip) {
    const std::size_t count = std::min(kStrip, pixels - at);
    const std::uint8_t* inA = a + 4 * at;
    RgbaToRgb(inA, packedA, count);
    switch (effect) {
      case Effect::kCrossFade:
        RgbaToRgb(b + 4 * at, packedB, count);
        crossFade.Video(packedA, packedB, packedA, 3 * count);
        break;
      case Effect::kFadeIn:
      case Effect::kFadeOut:
        fade.Video(packedA, packedA, count);
        break;
      case Effect::kChromaKey:
        key.Video(packedA, packedA, 3 * count);
        break;
    }
    RgbToRgba(packedA, inA, out + 4 * at, count);
  }
}

}  // namespace dravik::adapters::frei0r
