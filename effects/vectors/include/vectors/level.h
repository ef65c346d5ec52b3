// The instruction-set level the kernels' fast paths use: the widest the
// build and the processor offer, checked once per process, and lowered by
// tests to run every path on one machine. Every level gives the same bytes.
#pragma once

namespace dravik::vectors {

enum class Level : int { Plain, Sse2, Avx2, Avx512 };

// The widest level this build and processor have.
Level SupportedLevel();

// The level in use: the supported one, or below it while a limit is set.
Level CurrentLevel();

// No level above `level` is used from now on (never one the processor
// lacks). Safe while other threads run kernels: each call reads the level
// once, so a kernel runs one level's path from start to end.
void LimitLevel(Level level);

// "Plain", "SSE2", "AVX2", "AVX-512".
const char* LevelName(Level level);

}  // namespace dravik::vectors
