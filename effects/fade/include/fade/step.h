// One frame of the fade in or fade out, from the host's times to the
// bytes: the component classes and the editor adapters both run it, so
// every host gets the same output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::fade {

enum class Direction { kIn, kOut };

struct Step {
  // The weight of clip A from curTime / totalTime; colour 0x00BBGGRR.
  Step(Direction direction, float curTime, float totalTime, std::uint32_t colour);

  // Whole 3-byte pixels; `out` may be `a`.
  void Video(const std::uint8_t* a, std::uint8_t* out, std::size_t pixels) const;
  void Audio(const std::int16_t* a, std::int16_t* out, std::size_t samples) const;

  float w;
  std::uint32_t colour;
};

}  // namespace dravik::fade
