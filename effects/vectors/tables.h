// The tables of the levels this build has, each defined in its level's own
// source file. Private to the vector layer.
#pragma once

#include "vectors/ops.h"

namespace dravik::vectors {

#if DRAVIK_VECTORS_X86
extern const Ops kSse2Ops;
extern const Ops kAvx2Ops;
// Built on first use from the AVX2 table and its own entries.
const Ops& Avx512Ops();
#endif

}  // namespace dravik::vectors
