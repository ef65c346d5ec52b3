// The watermark's five presets, each at the same point of its animation.
#include "suite_support.h"
#include "watermark/kernels.h"
#include "watermark/step.h"
#include "watermark/settings.h"

namespace dravik::bench::suite {
namespace {

const char* const kPresetNames[kWatermarkPresetCount] = {"WatermarkLogo", "SpinIn", "SpinOut",
                                                         "ShrinkToCenter", "GrowFromCenter"};

template <bool Plain>
void Step(int preset, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize s) {
  const WatermarkSettings& ws = g_watermarkPresets[preset];
  // kProgress of the animation, which every preset runs over its
  // fadeDuration from the start of the span.
  const float curTime = static_cast<float>(kProgress * ws.fadeDuration);
  const auto anim = watermark::Animate(ws, curTime, static_cast<float>(ws.totalDuration));
  const bool swap = ws.secondIsPrimary != 0;
  const std::size_t n = static_cast<std::size_t>(s.width) * s.height * 3;
  if constexpr (Plain) {
    watermark::reference::Composite(swap ? b : a, swap ? a : b, out, n, s.width, s.height, anim);
  } else {
    // The frame step, whose rows go in bands on the module's pool.
    watermark::Step(ws, curTime, static_cast<float>(ws.totalDuration)).Video(a, b, out, n, s.width, s.height);
  }
}

const bool registered = [] {
  for (int i = 0; i < kWatermarkPresetCount; ++i) {
    // The background is read whole; of the watermark frame only the
    // sampled pixels are (a fraction of a frame, not counted here).
    AddFrameCase({"Watermark", kPresetNames[i], 1, "", i == 1,
                  [i](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize s) {
                    Step<false>(i, a, b, out, s);
                  },
                  [i](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize s) {
                    Step<true>(i, a, b, out, s);
                  }});
  }
  return true;
}();

}  // namespace
}  // namespace dravik::bench::suite
