// Fade in and fade out from and to black, and their audio.
#include "fade/kernels.h"
#include "suite_support.h"

namespace dravik::bench::suite {
namespace {

// The weights as the effects form them from curTime over a 2 s span.
constexpr float kSpan = 2.0f;

const bool registered = [] {
  AddFrameCase({"FadeIn", "Black", 1, "fade.in", true,
                [](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out, FrameSize s) {
                  fade::FadeBytes(a, out, static_cast<std::size_t>(s.width) * s.height,
                                  fade::FadeInWeight(kProgress * kSpan, kSpan), 0);
                }});
  AddFrameCase({"FadeOut", "Black", 1, "fade.out", false,
                [](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out, FrameSize s) {
                  fade::FadeBytes(a, out, static_cast<std::size_t>(s.width) * s.height,
                                  fade::FadeOutWeight(kProgress * kSpan, kSpan), 0);
                }});
  AddAudioCase({"Fade", 1, [](const std::int16_t* a, const std::int16_t*, std::int16_t* out, std::size_t n) {
                  fade::FadeSamples(a, out, n, fade::FadeInWeight(kProgress * kSpan, kSpan));
                }});
  return true;
}();

}  // namespace
}  // namespace dravik::bench::suite
