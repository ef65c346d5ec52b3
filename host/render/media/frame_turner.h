// Pictures turned as their clip's display matrix asks, before anything else
// sees them: phone clips are stored sideways and shown upright.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/media_frames.h"

struct AVBufferPool;
struct SwsContext;

namespace dravik::render {

// How a clip's stored pictures are turned to be seen as meant: the shown
// picture's pixel (x, y) is the stored one's (y, x) when `transpose` is set,
// counted from the right when `flipX` and from the bottom when `flipY`.
struct Orientation {
  bool transpose = false;
  bool flipX = false;
  bool flipY = false;
  bool Upright() const { return !transpose && !flipX && !flipY; }
};
// What a display matrix (nine 16.16 / 2.30 fixed-point numbers, as in
// MP4's track header) asks for, to the nearest quarter turn.
Orientation OrientationOf(const std::int32_t matrix[9]);

// Turns decoded pictures as their clip's orientation asks. Element-wise
// plane copies where the pixel format allows it; other formats (bit-packed,
// palette, chroma halved one way only) go through full-resolution 4:4:4 first.
class FrameTurner {
 public:
  explicit FrameTurner(Orientation o);
  ~FrameTurner();
  FrameTurner(const FrameTurner&) = delete;
  FrameTurner& operator=(const FrameTurner&) = delete;
  // Replaces `*frame` by its turned picture (properties kept). False with
  // `error` set when its pixel format cannot be converted.
  bool Apply(FramePtr* frame, std::string* error);

 private:
  Orientation m_turn;
  SwsContext* m_ctx = nullptr;
  FramePtr m_wide;
  // Output buffers come back to these pools: fresh frame-sized allocations
  // would each cost their page faults.
  AVBufferPool* m_pools[4] = {};
  std::size_t m_poolSizes[4] = {};
};

}  // namespace dravik::render
