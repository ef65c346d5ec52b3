// Cross fade: the plain blend and the blend through a colour, and its audio.
#include "crossfade/kernels.h"
#include "suite_support.h"

namespace dravik::bench::suite {
namespace {

// The video step as the effect runs it: the blend alone when the colour is
// 0, else the fused blend through the colour. `Plain` is the formula the
// effect's paths must match: the plain blend, then the plain colour step.
template <bool Plain>
void Blend(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize s,
           std::uint32_t colour) {
  const std::size_t pixels = static_cast<std::size_t>(s.width) * s.height;
  if constexpr (Plain) {
    crossfade::reference::BlendBytes(a, b, out, pixels * 3, kProgress);
    if (colour != 0) crossfade::reference::PullTowardColour(out, pixels, kProgress, colour);
  } else if (colour != 0) {
    crossfade::BlendThroughColour(a, b, out, pixels * 3, kProgress, colour);
  } else {
    crossfade::BlendBytes(a, b, out, pixels * 3, kProgress);
  }
}

template <std::uint32_t Colour, bool Plain>
void Step(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize s) {
  Blend<Plain>(a, b, out, s, Colour);
}

const bool registered = [] {
  AddFrameCase({"CrossFade", "Plain", 2, "xfade.fade", true, Step<0, false>, Step<0, true>});
  // Only the top byte is set: the colour is black in every channel, yet not
  // 0, so the colour step runs; this is the fade through black.
  AddFrameCase({"CrossFade", "ThroughBlack", 2, "xfade.fadeblack", false, Step<0x01000000u, false>,
                Step<0x01000000u, true>});
  AddFrameCase({"CrossFade", "ThroughWhite", 2, "xfade.fadewhite", false, Step<0x00FFFFFFu, false>,
                Step<0x00FFFFFFu, true>});
  AddAudioCase({"CrossFade", 2,
                [](const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n) {
                  crossfade::BlendSamples(a, b, out, n, kProgress);
                },
                [](const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n) {
                  crossfade::reference::BlendSamples(a, b, out, n, kProgress);
                }});
  return true;
}();

}  // namespace
}  // namespace dravik::bench::suite
