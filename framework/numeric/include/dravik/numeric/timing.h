// Progress arithmetic shared by the effects.
#pragma once

#include <cmath>

namespace dravik {

// curTime / totalTime in single precision. Before any Start the span is 0,
// so the quotient is a NaN or an infinity; the kernels turn such values into
// defined bytes through TruncToInt32.
inline float SingleProgress(float curTime, float totalTime) { return curTime / totalTime; }

// The progress clamped to 0..1, a NaN counting as 0.
inline float ClampedProgress(float p) {
  if (!(p > 0.0f)) return 0.0f;
  return p > 1.0f ? 1.0f : p;
}

}  // namespace dravik
