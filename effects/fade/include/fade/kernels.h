// Fade in / fade out kernels: pure functions over spans of bytes and
// samples. Every output element depends only on the input at the same
// index, so the output may be the very buffer of the input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::fade {

// Weight of clip A: the fade in rises from 0 to 1 over the span, the fade
// out falls from 1 to 0 (its quotient kept in double, the difference
// rounded to single precision).
float FadeInWeight(float curTime, float totalTime);
float FadeOutWeight(float curTime, float totalTime);

// Over each whole pixel k (bytes 3k..3k+2, blue, green, red):
// out = trunc(a x w + channel x (1 - w)), low 8 bits, with the channels of
// the colour 0x00BBGGRR.
void FadeBytes(const std::uint8_t* a, std::uint8_t* out, std::size_t pixels, float w,
               std::uint32_t colour);

// out[i] = trunc(a[i] x w), low 16 bits, over n samples.
void FadeSamples(const std::int16_t* a, std::int16_t* out, std::size_t n, float w);

// The plain per-element formulas, the reference the fast paths must match.
namespace reference {
void FadeBytes(const std::uint8_t* a, std::uint8_t* out, std::size_t pixels, float w,
               std::uint32_t colour);
void FadeSamples(const std::int16_t* a, std::int16_t* out, std::size_t n, float w);
}  // namespace reference

}  // namespace dravik::fade
