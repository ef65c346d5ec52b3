// Byte kernels shared by the families: byte maps and copies. Pure
// functions over spans; the fastest level the processor has does the work.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vectors/ops.h"

namespace dravik::vectors {

// Byte maps, for the one-input kernels of the fades and the chroma key: a
// kernel whose output byte depends on one input byte (and on the channel
// of its pixel) computes its formula once per call for each of the 256
// input values, with the very operations of its plain loop, and applies
// the results to the frame. Where the results lie on a straight line in
// the input, as they do for weights between 0 and 1, the map runs as
// 16-bit vector arithmetic that is checked against every entry first;
// otherwise it is looked up byte by byte.
struct ByteMaps {
  int count = 1;               // 1: one map for every byte; 3: one per channel of a pixel
  double slope = 0.0;          // d value / d input of the formula, a hint for the line fit
  std::int32_t value[3][256];  // truncated results, before their low 8 bits are kept
};

// out[i] = low 8 bits of maps.value[i % maps.count][in[i]], over n bytes;
// out may be in itself.
void ApplyByteMaps(const ByteMaps& maps, const std::uint8_t* in, std::uint8_t* out, std::size_t n);

// The line of one map, if every entry lies on one; false otherwise.
bool FitMapLine(const std::int32_t* value, double slope, MapLine* line);

// Copies n bytes between buffers that do not overlap, with the table of
// the current level or the one given; `stream` (StreamsFrame of the
// frame) takes the level's stores past the cache.
void CopyBytes(const Ops& ops, std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
               bool stream = false);
inline void CopyBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  CopyBytes(CurrentOps(), dst, src, n);
}

}  // namespace dravik::vectors
