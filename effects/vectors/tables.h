// The tables of the levels this build has, each defined in its level's own
// source file: every slice of one level in one record, so that a level's
// file fills them all and one read of the level chooses them all. Private
// to the vector layer.
#pragma once

#include <cstddef>

#include "vectors/crossfade_ops.h"
#include "vectors/ops.h"
#include "vectors/watermark_ops.h"
#include "vectors/wipe_ops.h"

namespace dravik::vectors {

// The output size of a frame from which each level streams its stores past
// the cache. Measured by the suite's Streaming/ cases (bench/suite_streaming.cpp:
// each level's copy, cross fade and fade with and without streaming, paired,
// 2 to 32 MB, one thread, 32 MB of last-level cache): at every level the copy
// and the fade gain from 8 MB on and lose up to 4 MB (by 7-16%); the
// AVX2 and AVX-512 cross fades gain at every size, the SSE2 one at none.
// One crossover a level, so that frames up to 1920x1080 (6.2 MB) keep
// normal stores and stay in the cache for the next stage, and 3840x2160
// frames stream.
inline constexpr std::size_t kSse2StreamFrom = std::size_t{8} << 20;
inline constexpr std::size_t kAvx2StreamFrom = std::size_t{8} << 20;
inline constexpr std::size_t kAvx512StreamFrom = std::size_t{8} << 20;

struct LevelOps {
  Ops shared;
  CrossFadeOps crossfade;
  WipeOps wipe;
  WatermarkOps watermark;
};

#if DRAVIK_VECTORS_X86
extern const LevelOps kSse2Ops;
extern const LevelOps kAvx2Ops;
// Built on first use from the AVX2 table and its own entries.
const LevelOps& Avx512Ops();
#endif

}  // namespace dravik::vectors
