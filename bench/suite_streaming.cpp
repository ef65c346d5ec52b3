// Where each vector level's stores past the cache start to pay: a kernel
// with normal stores and the same kernel streaming, in alternation on the
// same buffers, at output sizes from 2 MB to 32 MB, one thread. The first
// size from which streaming wins at every larger one is the level's
// crossover (vectors' kSse2StreamFrom ... kAvx512StreamFrom are set from
// it: the first size from which it wins for the copy and the fade).
//   Streaming/<level>/<kernel>/<MB>MB
#include "crossfade/kernels.h"
#include "fade/kernels.h"
#include "wipe/kernels.h"
#include "suite_support.h"
#include "vectors/bytes.h"
#include "vectors/level.h"
#include "vectors/ops.h"

namespace dravik::bench::suite {
namespace {

struct Kernel {
  const char* name;
  void (*run)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n);
};
const Kernel kKernels[] = {
    {"Copy", [](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out, std::size_t n) {
       const vectors::Ops& ops = vectors::CurrentOps();
       vectors::CopyBytes(ops, out, a, n, vectors::StreamsFrame(ops, n));
     }},
    {"CrossFade", [](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
       crossfade::BlendBytes(a, b, out, n, kProgress);
     }},
    {"Fade", [](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out, std::size_t n) {
       fade::FadeBytes(a, out, n / 3, 1.0f - kProgress, 0x00336699);
     }},
    // Rows of 1024 pixels: a wipe's copies are spans of rows, not frames.
    {"WipeLeftToRight", [](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
       wipe::RunPattern(wipe::kLeftToRight, {a, b, out, 1024, static_cast<std::int32_t>(n / 3072)}, kProgress);
     }},
    {"WipeCircle", [](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
       wipe::RunPattern(wipe::kCircleFromCenter, {a, b, out, 1024, static_cast<std::int32_t>(n / 3072)},
                        kProgress);
     }},
};

constexpr vectors::Level kLevels[] = {vectors::Level::Sse2, vectors::Level::Avx2,
                                      vectors::Level::Avx512};
constexpr int kMegabytes[] = {2, 4, 8, 12, 16, 24, 32};

void RunStreaming(benchmark::State& state, vectors::Level level, const Kernel& k, int mb,
                  const std::string& name) {
  if (vectors::SupportedLevel() < level) {
    state.SkipWithError("level not on this processor");
    return;
  }
  vectors::LimitLevel(level);
  // Whole pixels of a frame of about `mb` megabytes.
  const FrameSize s{1024, static_cast<int>((std::size_t{1} << 20) * mb / 3 / 1024)};
  const Bytes& a = InputFrame(s, kSeedA);
  const Bytes& b = InputFrame(s, kSeedB);
  Bytes out(a.size());
  const auto with = [&](vectors::Streaming mode) {
    return [&, mode] {
      vectors::ForceStreaming(mode);
      k.run(a.data(), b.data(), out.data(), a.size());
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
      return true;
    };
  };
  TimePairs(state, name, with(vectors::Streaming::kAlways), with(vectors::Streaming::kNever), {});
  vectors::ForceStreaming(vectors::Streaming::kBySize);
  vectors::LimitLevel(vectors::Level::Avx512);
}

}  // namespace

void RegisterStreaming() {
  for (vectors::Level level : kLevels) {
    for (const Kernel& k : kKernels) {
      for (int mb : kMegabytes) {
        const std::string name = std::string("Streaming/") + vectors::LevelName(level) + "/" + k.name +
                                 "/" + std::to_string(mb) + "MB";
        const Kernel* kp = &k;
        benchmark::RegisterBenchmark(name.c_str(), [level, kp, mb, name](benchmark::State& st) {
          RunStreaming(st, level, *kp, mb, name);
        })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
      }
    }
  }
}

}  // namespace dravik::bench::suite
