// The watermark's five presets, each at the same point of its animation.
#include "suite_support.h"
#include "watermark/kernels.h"
#include "watermark/settings.h"

namespace dravik::bench::suite {
namespace {

const char* const kPresetNames[kWatermarkPresetCount] = {"WatermarkLogo", "SpinIn", "SpinOut",
                                                         "ShrinkToCenter", "GrowFromCenter"};

const bool registered = [] {
  for (int i = 0; i < kWatermarkPresetCount; ++i) {
    AddFrameCase({"Watermark", kPresetNames[i], 2, "", i == 1,
                  [i](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize s) {
                    const WatermarkSettings& ws = g_watermarkPresets[i];
                    // kProgress of the animation, which every preset runs
                    // over its fadeDuration from the start of the span.
                    const float curTime = static_cast<float>(kProgress * ws.fadeDuration);
                    const auto anim = watermark::Animate(ws, curTime, static_cast<float>(ws.totalDuration));
                    const bool swap = ws.secondIsPrimary != 0;
                    watermark::Composite(swap ? b : a, swap ? a : b, out,
                                         static_cast<std::size_t>(s.width) * s.height * 3, s.width,
                                         s.height, anim);
                  }});
  }
  return true;
}();

}  // namespace
}  // namespace dravik::bench::suite
