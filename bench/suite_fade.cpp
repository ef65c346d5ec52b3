// Fade in and fade out from and to black, and their audio.
#include "fade/kernels.h"
#include "suite_support.h"

namespace dravik::bench::suite {
namespace {

// The weights as the effects form them from curTime over a 2 s span.
constexpr float kSpan = 2.0f;

float InWeight() { return fade::FadeInWeight(kProgress * kSpan, kSpan); }
float OutWeight() { return fade::FadeOutWeight(kProgress * kSpan, kSpan); }

template <float (*Weight)(), bool Plain>
void Step(const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out, FrameSize s) {
  const std::size_t pixels = static_cast<std::size_t>(s.width) * s.height;
  if constexpr (Plain) {
    fade::reference::FadeBytes(a, out, pixels, Weight(), 0);
  } else {
    fade::FadeBytes(a, out, pixels, Weight(), 0);
  }
}

const bool registered = [] {
  AddFrameCase({"FadeIn", "Black", 1, "fade.in", true, Step<InWeight, false>, Step<InWeight, true>});
  AddFrameCase({"FadeOut", "Black", 1, "fade.out", false, Step<OutWeight, false>, Step<OutWeight, true>});
  AddAudioCase({"Fade", 1,
                [](const std::int16_t* a, const std::int16_t*, std::int16_t* out, std::size_t n) {
                  fade::FadeSamples(a, out, n, InWeight());
                },
                [](const std::int16_t* a, const std::int16_t*, std::int16_t* out, std::size_t n) {
                  fade::reference::FadeSamples(a, out, n, InWeight());
                }});
  return true;
}();

}  // namespace
}  // namespace dravik::bench::suite
