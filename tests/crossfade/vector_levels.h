// Runs a test body once on every vector path the processor has, so that
// the baseline paths are checked on machines that would pick AVX2.
#pragma once

#include <gtest/gtest.h>

#include "crossfade/kernels.h"

namespace dravik::testing {

template <class Body>
void ForEachVectorLevel(Body body) {
  using crossfade::VectorLevel;
  for (VectorLevel level : {VectorLevel::Plain, VectorLevel::Sse2, VectorLevel::Avx2}) {
    crossfade::LimitVectorLevel(level);
    if (crossfade::CurrentVectorLevel() != level) continue;  // not on this processor
    SCOPED_TRACE(::testing::Message() << "vector level " << static_cast<int>(level));
    body();
  }
  crossfade::LimitVectorLevel(VectorLevel::Avx2);
}

}  // namespace dravik::testing
