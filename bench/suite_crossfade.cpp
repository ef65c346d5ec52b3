// Cross fade: the plain blend and the blend through a colour, and its audio.
#include "crossfade/kernels.h"
#include "suite_support.h"

namespace dravik::bench::suite {
namespace {

void Blend(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize s,
           std::uint32_t colour) {
  const std::size_t pixels = static_cast<std::size_t>(s.width) * s.height;
  crossfade::BlendBytes(a, b, out, pixels * 3, kProgress);
  if (colour != 0) crossfade::PullTowardColour(out, pixels, kProgress, colour);
}

const bool registered = [] {
  AddFrameCase({"CrossFade", "Plain", 2, "xfade.fade", true,
                [](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize s) {
                  Blend(a, b, out, s, 0);
                }});
  // Only the top byte is set: the colour is black in every channel, yet not
  // 0, so the colour step runs; this is the fade through black.
  AddFrameCase({"CrossFade", "ThroughBlack", 2, "xfade.fadeblack", false,
                [](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize s) {
                  Blend(a, b, out, s, 0x01000000u);
                }});
  AddFrameCase({"CrossFade", "ThroughWhite", 2, "xfade.fadewhite", false,
                [](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, FrameSize s) {
                  Blend(a, b, out, s, 0x00FFFFFFu);
                }});
  AddAudioCase({"CrossFade", 2,
                [](const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n) {
                  crossfade::BlendSamples(a, b, out, n, kProgress);
                }});
  return true;
}();

}  // namespace
}  // namespace dravik::bench::suite
