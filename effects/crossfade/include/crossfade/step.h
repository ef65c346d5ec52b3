// One frame of the cross fade, from the host's times to the bytes: the
// component class and the editor adapters both run it, so every host gets
// the same output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::crossfade {

struct Step {
  // p = curTime / totalTime in single precision; colour 0x00BBGGRR, 0 for
  // the plain blend.
  Step(float curTime, float totalTime, std::uint32_t colour);

  // n bytes of 3-byte pixels; the colour step covers the whole pixels.
  // `out` may be either input.
  void Video(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n) const;
  void Audio(const std::int16_t* a, const std::int16_t* b, std::int16_t* out,
             std::size_t samples) const;

  float p;
  std::uint32_t colour;
};

}  // namespace dravik::crossfade
