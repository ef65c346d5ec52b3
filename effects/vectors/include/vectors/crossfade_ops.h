// The cross fade's slice of the vector layer's table (see ops.h): its
// blend a + floor((b - a) x p).
#pragma once

#include <cstddef>
#include <cstdint>

#include "vectors/ops.h"

namespace dravik::vectors {

struct CrossFadeOps {
  // On the line (floor((d << 7) x k / 65536) + c) >> 6 of d = b - a.
  std::size_t (*blendLine)(std::int16_t k, std::int16_t c, const std::uint8_t* a,
                           const std::uint8_t* b, std::uint8_t* out, std::size_t n);
  // From p = m / 2^shift itself, shift <= 32.
  std::size_t (*blendProduct)(std::int32_t m, int shift, const std::uint8_t* a,
                              const std::uint8_t* b, std::uint8_t* out, std::size_t n);
  // blendLine, then the three per-channel tables of whole pixels, over the
  // whole span (the bytes of a last partial pixel are only blended).
  void (*blendThroughTables)(std::int16_t k, std::int16_t c, const std::uint8_t (*tables)[256],
                             const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                             std::size_t n);
  // blendLine, then the three per-channel map lines of whole pixels.
  std::size_t (*blendThroughColour)(std::int16_t k, std::int16_t c, const MapLine* lines,
                                    const std::uint8_t* a, const std::uint8_t* b,
                                    std::uint8_t* out, std::size_t n);
  // blendLine for an output aligned to 64 bytes, past the cache.
  std::size_t (*blendLineStream)(std::int16_t k, std::int16_t c, const std::uint8_t* a,
                                 const std::uint8_t* b, std::uint8_t* out, std::size_t n);
  // blendThroughTables past the cache.
  void (*blendThroughTablesStream)(std::int16_t k, std::int16_t c,
                                   const std::uint8_t (*tables)[256], const std::uint8_t* a,
                                   const std::uint8_t* b, std::uint8_t* out, std::size_t n);
};

// The cross fade's slice of the current level.
const CrossFadeOps& CurrentCrossFadeOps();

}  // namespace dravik::vectors
