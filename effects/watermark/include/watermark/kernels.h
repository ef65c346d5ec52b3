// Watermark kernels: pure functions over frames given as byte spans. No
// allocation; the caller has checked the buffer lengths.
#pragma once

#include <cstddef>
#include <cstdint>

#include "watermark/settings.h"

namespace dravik::watermark {

// The animation state of one frame, computed once per call.
struct Animation {
  double t = 0;      // progress over the animation, 0..1
  double alpha = 0;  // watermark opacity, 0..1
  double keep = 1;   // 1 - alpha: the background's share
  double scale = 0;  // 0..1
  double cx = 0;     // placement, 0..1
  double cy = 0;
  double cosX = 1;  // turning about the vertical middle line
  double cosY = 1;  // turning about the horizontal middle line
};

// curTime is measured against the animation length, the smaller of
// fadeDuration and the host's span; a progress that is not a number
// (0 / 0, a NaN time) counts as 0.
Animation Animate(const WatermarkSettings& s, float curTime, float totalTime);

// Where the watermark goes in a W x H frame and how it is sampled.
struct Layout {
  std::int32_t w = 0, h = 0;    // rectangle size in pixels
  std::int32_t x0 = 0, y0 = 0;  // its left column and first row
  bool draws = false;           // false when a cosine is exactly 0 or w or h is 0
  double srcX0 = 0, sx = 0;     // first source column of a row, and its step
  double srcY0 = 0, sy = 0;     // first source row, and its step
};
Layout Place(const Animation& a, std::int32_t width, std::int32_t height);

// The frame step. `out` and `primary` hold n bytes, `mark` 3 x W x H, and
// n >= 3 x W x H; or, with a `stride` (the bytes from row i to row i + 1 of
// every frame, negative where row 0 lies last in memory, as a top-first
// frame walked from its last row), each frame is H rows of 3 x W bytes that
// far apart, and n is 3 x W x H. The output starts as a copy of the n bytes of `primary`;
// the watermark frame, sampled to the rectangle, is blended over it with
// v = trunc(v x (1 - alpha) + s x alpha). Every source index is kept inside
// the watermark frame.
void Composite(const std::uint8_t* primary, const std::uint8_t* mark, std::uint8_t* out,
               std::size_t n, std::int32_t width, std::int32_t height, const Animation& a,
               std::ptrdiff_t stride = 0);

// Rows [r0, r1) of the same frame's output (the bytes past its last row
// with the band that ends there), each written exactly as Composite writes
// it: the frame's bands. Where the buffers overlap, the band from row 0
// runs the whole frame and the others write nothing.
void CompositeRows(const std::uint8_t* primary, const std::uint8_t* mark, std::uint8_t* out,
                   std::size_t n, std::int32_t width, std::int32_t height, const Animation& a,
                   std::int32_t r0, std::int32_t r1, std::ptrdiff_t stride = 0);

// Whether the output lies apart from both inputs, so that bands may run at
// once.
bool CompositeApart(const std::uint8_t* primary, const std::uint8_t* mark, const std::uint8_t* out,
                    std::size_t n, std::int32_t width, std::int32_t height,
                    std::ptrdiff_t stride = 0);

// The plain per-pixel formula, the reference the fast path must match.
namespace reference {
void Composite(const std::uint8_t* primary, const std::uint8_t* mark, std::uint8_t* out,
               std::size_t n, std::int32_t width, std::int32_t height, const Animation& a,
               std::ptrdiff_t stride = 0);
}  // namespace reference

}  // namespace dravik::watermark
