// The module's pool: a frame in bands across its threads, against the
// multi-core ceiling of the frame's traffic. Frames come from memory: the
// case and its ceiling each cycle through frames far larger together than
// the caches, as a host's stream of frames does.
#include <algorithm>
#include <chrono>
#include <memory>

#include "bands/bands.h"
#include "suite_support.h"

namespace dravik::bench::suite {

std::size_t FastestStep(std::size_t count, const std::function<void(std::size_t)>& frame) {
  if (count <= 1) return 0;
  constexpr int kRounds = 9;
  std::vector<std::vector<double>> times(count);
  for (std::size_t k = 0; k < count; ++k) frame(k);  // warm
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t k = 0; k < count; ++k) {
      const auto start = std::chrono::steady_clock::now();
      frame(k);
      times[k].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::size_t best = 0;
  double bestTime = 0;
  for (std::size_t k = 0; k < count; ++k) {
    std::nth_element(times[k].begin(), times[k].begin() + kRounds / 2, times[k].end());
    const double median = times[k][kRounds / 2];
    if (k == 0 || median < bestTime) {
      best = k;
      bestTime = median;
    }
  }
  return best;
}

namespace {

constexpr FrameSize kPoolSize{3840, 2160};
// Four sets of A, B and the output at 4K: 300 MB, against 32 MB of cache.
constexpr int kRing = 4;

struct Ring {
  explicit Ring(FrameSize s) {
    for (int i = 0; i < kRing; ++i) {
      a.push_back(&InputFrame(s, kSeedA + 2 * i));
      b.push_back(&InputFrame(s, kSeedB + 2 * i));
      out.push_back(std::make_unique<Bytes>(a.back()->size()));
    }
  }
  std::vector<const Bytes*> a, b;
  std::vector<std::unique_ptr<Bytes>> out;
};

// The thread count of the module's pool for the length of a case.
struct PoolThreads {
  PoolThreads() { bands::SetThreadCount(0); }
  ~PoolThreads() { bands::SetThreadCount(1); }
};

void RunCeiling(benchmark::State& state, const FrameCase& c, FrameSize s, const std::string& name) {
  if (!MatchesReference(c, s)) {
    state.SkipWithError("fast path output differs from the plain formula");
    return;
  }
  const PoolThreads pool;
  Ring ring(s);
  int next = 0;
  const auto frame = [&](const FrameRun& run) {
    const int i = next++ % kRing;
    run(ring.a[i]->data(), ring.b[i]->data(), ring.out[i]->data(), s);
    benchmark::DoNotOptimize(ring.out[i]->data());
    benchmark::ClobberMemory();
  };
  std::vector<FloorStep> ceilings;
  for (int m = 0; m < FloorMovers(); ++m) ceilings.push_back(CeilingStepOf(c, s, m));
  const std::size_t fastest = FastestStep(ceilings.size(), [&](std::size_t k) { frame(ceilings[k].run); });
  const FrameRun ceiling = ceilings[fastest].run;
  TimePairs(
      state, name, [&] { frame(c.run); return true; }, [&] { frame(ceiling); return true; }, {});
  SetFrameCounters(state, s, c.inputs + 1);
  state.counters["floor_traffic_frames"] = ceilings[fastest].trafficFrames;
  state.counters["floor_mover"] = static_cast<double>(fastest);
  state.counters["threads"] = bands::ThreadCount();
}

}  // namespace

void RegisterPoolCases() {
  for (const FrameCase& c : FrameCases()) {
    const FrameCase* cp = &c;
    const FrameSize s = kPoolSize;
    const std::string name = "Pool/Ceiling/" + c.family + "/" + c.name + "/" + SizeName(s);
    benchmark::RegisterBenchmark(name.c_str(), [cp, s, name](benchmark::State& st) {
      RunCeiling(st, *cp, s, name);
    })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  }
}

}  // namespace dravik::bench::suite

namespace dravik::bench::suite {
namespace {

// Frames from a quarter of 1280 x 720 up to it, below the smallest frame
// the bands take (two bands of bands::kMinBandBytes), which these set.
constexpr FrameSize kBandSizes[] = {{320, 180}, {480, 270}, {640, 360}, {960, 540}, {1280, 720}};

void RunBandsPay(benchmark::State& state, const FrameCase& c, FrameSize s, const std::string& name) {
  const Bytes& a = InputFrame(s, kSeedA);
  const Bytes& b = InputFrame(s, kSeedB);
  Bytes out(a.size());
  const auto with = [&](unsigned threads) {
    return [&, threads] {
      bands::SetThreadCount(threads);
      c.run(a.data(), b.data(), out.data(), s);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
      return true;
    };
  };
  // The threshold itself is off for both sides: how a frame of this size
  // fares in bands on the whole pool against one thread.
  bands::SetMinBandBytes(1);
  TimePairs(state, name, with(0), with(1), {}, true);
  bands::SetMinBandBytes(0);
  bands::SetThreadCount(1);
  state.counters["bytes"] = static_cast<double>(a.size());
}

}  // namespace

void RegisterBandsPay() {
  for (const FrameCase& c : FrameCases()) {
    if (!c.scaling) continue;
    for (FrameSize s : kBandSizes) {
      const FrameCase* cp = &c;
      const std::string name = "Bands/" + c.family + "/" + c.name + "/" + SizeName(s);
      benchmark::RegisterBenchmark(name.c_str(), [cp, s, name](benchmark::State& st) {
        RunBandsPay(st, *cp, s, name);
      })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace dravik::bench::suite
