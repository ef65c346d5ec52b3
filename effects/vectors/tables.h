// The tables of the levels this build has, each defined in its level's own
// source file: every slice of one level in one record, so that a level's
// file fills them all and one read of the level chooses them all. Private
// to the vector layer.
#pragma once

#include "vectors/crossfade_ops.h"
#include "vectors/ops.h"
#include "vectors/watermark_ops.h"
#include "vectors/wipe_ops.h"

namespace dravik::vectors {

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
