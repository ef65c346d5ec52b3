// Throughput over threads: every thread runs its own instance of a kernel
// on its own frames (a stream of its own), as N effect objects on N host
// threads would; nothing is shared but the read-only source pictures.
#include <algorithm>
#include <cstring>
#include <thread>

#include "suite_support.h"

namespace dravik::bench::suite {
namespace {

constexpr FrameSize kScalingSize{1920, 1080};

std::vector<int> ThreadCounts() {
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<int> counts;
  for (int n : {1, 2, 4, all}) {
    if (n <= all && std::find(counts.begin(), counts.end(), n) == counts.end()) counts.push_back(n);
  }
  return counts;
}

template <typename Body>
void RegisterThreaded(const std::string& name, Body body) {
  auto* b = benchmark::RegisterBenchmark(name.c_str(), body);
  for (int n : ThreadCounts()) b->Threads(n);
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

void RegisterScaling() {
  const FrameSize s = kScalingSize;
  RegisterThreaded("Threads/Memcpy/2in/" + SizeName(s), [s](benchmark::State& state) {
    Bytes a = InputFrame(s, kSeedA);
    Bytes b = InputFrame(s, kSeedB);
    Bytes out(a.size());
    const std::size_t half = a.size() / 2;
    for (auto _ : state) {
      // 1.5 frames copied: the traffic of a two-input kernel.
      std::memcpy(out.data(), a.data(), a.size());
      std::memcpy(out.data(), b.data(), half);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["traffic_frames"] = 3;
  });
  for (const ObjectCase& c : ObjectCases()) {
    const ObjectCase* cp = &c;
    RegisterThreaded("Threads/Object/" + c.family + "/" + c.name + "/" + SizeName(s),
                     [cp, s](benchmark::State& state) { cp->run(state, s); });
  }
  for (const FrameCase& c : FrameCases()) {
    if (!c.scaling) continue;
    const FrameCase* cp = &c;
    RegisterThreaded("Threads/" + c.family + "/" + c.name + "/" + SizeName(s), [cp, s](benchmark::State& state) {
      if (!MatchesReference(*cp, s)) {
        state.SkipWithError("fast path output differs from the plain formula");
        return;
      }
      Bytes a = InputFrame(s, kSeedA);
      Bytes b = InputFrame(s, kSeedB);
      Bytes out(a.size());
      for (auto _ : state) {
        cp->run(a.data(), b.data(), out.data(), s);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      }
      state.SetItemsProcessed(state.iterations());
      state.counters["traffic_frames"] = cp->inputs + 1;
    });
  }
}

}  // namespace dravik::bench::suite
