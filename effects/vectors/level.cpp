#include <atomic>

#include "vectors/level.h"
#include "tables.h"

namespace dravik::vectors {

namespace {

Level DetectLevel() {
#if DRAVIK_VECTORS_X86
  // The feature query is set up by a constructor of the runtime; a call
  // from another static initialiser may come first.
  __builtin_cpu_init();
  // The widest level takes the byte permutes of VBMI as well as the
  // 512-bit integer operations.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi")) {
    return Level::Avx512;
  }
  if (__builtin_cpu_supports("avx2")) return Level::Avx2;
  return Level::Sse2;  // part of every processor the x86 builds target
#else
  return Level::Plain;
#endif
}

Level Supported() {
  static const Level level = DetectLevel();
  return level;
}

std::atomic<int> g_limit{static_cast<int>(Level::Avx512)};
std::atomic<int> g_streaming{static_cast<int>(Streaming::kBySize)};

constexpr LevelOps kPlainOps{};

}  // namespace

Level SupportedLevel() { return Supported(); }

Level CurrentLevel() {
  const int limit = g_limit.load(std::memory_order_relaxed);
  const Level supported = Supported();
  return static_cast<int>(supported) < limit ? supported : static_cast<Level>(limit);
}

void LimitLevel(Level level) {
  g_limit.store(static_cast<int>(level), std::memory_order_relaxed);
}

void ForceStreaming(Streaming mode) {
  g_streaming.store(static_cast<int>(mode), std::memory_order_relaxed);
}

bool StreamsFrame(const Ops& ops, std::size_t frameBytes) {
  switch (static_cast<Streaming>(g_streaming.load(std::memory_order_relaxed))) {
    case Streaming::kNever: return false;
    case Streaming::kAlways: return ops.copyStream != nullptr;
    default: return ops.streamFrom != 0 && frameBytes >= ops.streamFrom;
  }
}

const char* LevelName(Level level) {
  switch (level) {
    case Level::Plain: return "Plain";
    case Level::Sse2: return "SSE2";
    case Level::Avx2: return "AVX2";
    case Level::Avx512: return "AVX-512";
  }
  return "?";
}

namespace {

const LevelOps& CurrentLevelOps() {
  switch (CurrentLevel()) {
#if DRAVIK_VECTORS_X86
    case Level::Avx512: return Avx512Ops();
    case Level::Avx2: return kAvx2Ops;
    case Level::Sse2: return kSse2Ops;
#endif
    default: return kPlainOps;
  }
}

}  // namespace

const Ops& CurrentOps() { return CurrentLevelOps().shared; }
const CrossFadeOps& CurrentCrossFadeOps() { return CurrentLevelOps().crossfade; }
const WipeOps& CurrentWipeOps() { return CurrentLevelOps().wipe; }
const WatermarkOps& CurrentWatermarkOps() { return CurrentLevelOps().watermark; }

}  // namespace dravik::vectors
