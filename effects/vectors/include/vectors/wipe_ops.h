// The wipe's slice of the vector layer's table (see ops.h): its cells.
#pragma once

#include <cstdint>

namespace dravik::vectors {

// The pixels of one group of the wipe's cell masks: 3 bytes each, -1 for B.
inline constexpr std::int32_t kCellMaskPixels = 32;

struct WipeOps {
  // Pixels of a row of repeating cells of `period` (16..95) pixels whose
  // first `fill` are B; returns the first column left to the caller.
  std::int32_t (*cellPhases)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                             std::int32_t width, std::int32_t phase, std::int32_t fill,
                             std::int32_t period);
  // The same by a cycle of `groups` precomputed masks of kCellMaskPixels.
  std::int32_t (*cellMasked)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                             std::int32_t width, const std::int8_t* masks, std::int32_t groups);
};

// The wipe's slice of the current level.
const WipeOps& CurrentWipeOps();

}  // namespace dravik::vectors
