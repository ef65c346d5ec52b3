// The frei0r route of the effects that suit it: RGBA8888 frames of any
// size, and progress as frei0r's `position` parameter, run through the
// effects' own frame steps. Nothing here knows frei0r itself, so the
// benchmarks time exactly what the plug-ins run. The wipe and the watermark
// are not offered: hosts may hand a frei0r plug-in horizontal slices of a
// frame, which would move their patterns and rectangles.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::adapters::frei0r {

enum class Effect { kCrossFade, kFadeIn, kFadeOut, kChromaKey };

struct Settings {
  double position = 0;       // 0 at the start of the effect, 1 at its end
  std::uint32_t colour = 0;  // 0x00BBGGRR; black is the cross fade's plain blend
};

// `b` is read by the cross fade only. The output's alpha is `a`'s. `out`
// may be `a` or `b`.
void Run(Effect effect, const Settings& settings, const std::uint8_t* a, const std::uint8_t* b,
         std::uint8_t* out, std::size_t pixels);

}  // namespace dravik::adapters::frei0r
