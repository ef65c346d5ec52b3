#include "adapters/frei0r/route.h"

#include <algorithm>
#include <memory>

#include "adapters/layout.h"
#include "chromakey_overlay/step.h"
#include "vectors/pixels.h"
#include "crossfade/step.h"
#include "fade/step.h"
#include "rgba.h"

namespace dravik::adapters::frei0r {

namespace {

// Frames are worked a strip at a time, so that the scratch stays in the
// cache; long enough that each kernel call's own set-up does not count.
constexpr std::size_t kStrip = 131072;

// Scratch of every thread's own: hosts may run several frames at once.
struct Scratch {
  std::uint8_t a[3 * kStrip];
  std::uint8_t b[3 * kStrip];
};
thread_local std::unique_ptr<Scratch> t_scratch;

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
  // The chroma key's ratio is a double quotient, which `position` already
  // is: rounding it to single precision would move bytes the other routes
  // keep.
  const chromakey::Step key(settings.position);
  // The plain cross fade and the chroma key treat every byte alike, so they
  // run on the RGBA bytes themselves and A's alpha is put back after; the
  // others work on whole 3-byte pixels.
  const bool bytewise =
      effect == Effect::kChromaKey || (effect == Effect::kCrossFade && colour == 0);

  if (!t_scratch) t_scratch = std::make_unique<Scratch>();
  std::uint8_t* packedA = t_scratch->a;
  std::uint8_t* packedB = t_scratch->b;
  for (std::size_t at = 0; at < pixels; at += kStrip) {
    const std::size_t count = std::min(kStrip, pixels - at);
    const std::uint8_t* inA = a + 4 * at;
    std::uint8_t* o = out + 4 * at;
    if (bytewise) {
      // When `out` is A itself, A's alpha is kept before it is written.
      const bool inPlace = o == inA;
      if (inPlace) TakeAlpha(inA, packedA, count);
      if (effect == Effect::kChromaKey) {
        key.Video(inA, o, 4 * count);
      } else {
        crossFade.Video(inA, b + 4 * at, o, 4 * count);
      }
      if (inPlace) {
        PutAlpha(packedA, o, count);
      } else {
        CopyAlpha(inA, o, count);
      }
      continue;
    }
    vectors::DropAlpha(inA, packedA, count);
    if (effect == Effect::kCrossFade) {
      vectors::DropAlpha(b + 4 * at, packedB, count);
      crossFade.Video(packedA, packedB, packedA, 3 * count);
    } else {
      fade.Video(packedA, packedA, count);
    }
    vectors::AddAlpha(packedA, inA, o, count);
  }
}

}  // namespace dravik::adapters::frei0r
