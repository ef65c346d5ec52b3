// Runs a test body once on every vector level, so that the narrower paths
// are checked on machines that would pick a wider one, and at each level
// once with normal stores and once with the stores past the cache that
// large frames take, whatever the size. A level this build or processor
// lacks is skipped, and said so once per test binary.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "vectors/level.h"
#include "vectors/ops.h"

namespace dravik::testing {

// Once per binary and level. Not gtest's skip marker: the test's other
// levels still count.
inline void NoteMissingLevel(vectors::Level level) {
  static bool told[4] = {};
  if (told[static_cast<int>(level)]) return;
  told[static_cast<int>(level)] = true;
  std::fprintf(stderr, "note: vector level %s is not in this build or processor: skipped\n",
               vectors::LevelName(level));
}

template <class Body>
void ForEachVectorLevel(Body body) {
  using vectors::Level;
  for (Level level : {Level::Plain, Level::Sse2, Level::Avx2, Level::Avx512}) {
    vectors::LimitLevel(level);
    if (vectors::CurrentLevel() != level) {
      NoteMissingLevel(level);
      continue;
    }
    for (vectors::Streaming stores : {vectors::Streaming::kNever, vectors::Streaming::kAlways}) {
      // A level without such stores runs its normal ones either way.
      if (stores == vectors::Streaming::kAlways && !vectors::CurrentOps().copyStream) continue;
      vectors::ForceStreaming(stores);
      SCOPED_TRACE(::testing::Message()
                   << "vector level " << vectors::LevelName(level)
                   << (stores == vectors::Streaming::kAlways ? ", streaming stores" : ""));
      body();
    }
  }
  vectors::ForceStreaming(vectors::Streaming::kBySize);
  vectors::LimitLevel(Level::Avx512);
}

}  // namespace dravik::testing
