// Wipe pattern kernels: pure functions over three frames of W x H pixels of
// 3 bytes, rows of exactly 3 x W bytes, row 0 the bottom row. Each sets
// every output pixel to the whole pixel at the same position of A or of B
// and never reads the output. They allocate nothing.
//
// Preconditions, which the effect establishes: 0 <= p <= 1, W and H not
// negative, every buffer holds 3 x W x H bytes and the output overlaps
// neither input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::wipe {

enum WipeType : std::int32_t {
  kLeftToRight = 1,
  kRightToLeft = 2,
  kTopToBottom = 3,
  kBottomToTop = 4,
  kCircleFromCenter = 5,
  kCircleToCenter = 6,
  kCheckerboard = 7,
  kHorizontalBlind = 8,
  kVerticalBlind = 9,
  kHorizontalPart = 10,
  kVerticalPart = 11,
  kClockwiseDial = 12,
  kCounterClockwiseDial = 13,
};

inline bool IsWipeType(std::int32_t code) { return code >= kLeftToRight && code <= kCounterClockwiseDial; }

struct Frames {
  const std::uint8_t* a;
  const std::uint8_t* b;
  std::uint8_t* out;
  std::int32_t width;   // pixels per row
  std::int32_t height;  // rows
  // Bytes from row i to row i + 1 of every buffer, for hosts whose rows lie
  // otherwise (negative: the pointers address row 0 at the top of a
  // top-first frame); 0 for rows of exactly 3 x W bytes one after another.
  std::ptrdiff_t stride = 0;
};

inline std::ptrdiff_t RowStride(const Frames& f) {
  return f.stride != 0 ? f.stride : 3 * static_cast<std::ptrdiff_t>(f.width);
}

// The checkerboard's band height (also its shift and fill width) and the
// repeat distance of its cells and of the blinds.
struct Tiling {
  std::int32_t tile = 40;
  std::int32_t period = 40;
};

// Runs the pattern of `code` (1..13); returns false for any other code,
// which writes nothing, as does a cell pattern given a tile or period
// that is not positive.
bool RunPattern(std::int32_t code, const Frames& f, float p, Tiling tiling = {});

// Rows [r0, r1) of the same frame, each written exactly as RunPattern
// writes it (clamped to the frame's rows): the frame's bands.
bool RunPatternRows(std::int32_t code, const Frames& f, float p, Tiling tiling, std::int32_t r0,
                    std::int32_t r1);

// The audio cross fade: out[i] = trunc(a[i] x (1 - p) + b[i] x p), low 16
// bits, over n samples.
void MixAudio(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n,
              float p);

// The plain per-pixel rules, the reference the fast paths must match.
namespace reference {
bool RunPattern(std::int32_t code, const Frames& f, float p, Tiling tiling = {});
}  // namespace reference

}  // namespace dravik::wipe
