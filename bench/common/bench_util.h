// Shared pieces of the benchmarks: the frame sizes, frame buffers and the
// memcpy baseline that every kernel is compared with in the same run.
//
// Naming, so that scripts/bench can pair cases with their baselines:
//   <Family>/<Case>/<W>x<H>          a kernel case, e.g. Wipe/LeftToRight@0.3/1920x1080
//   Memcpy/<N>in/<W>x<H>             memcpy of N input frames into the output
// Every case sets the counter "traffic_frames" to the number of frames it
// reads and writes (inputs + output), so a case pairs with Memcpy/<N-1>in.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace dravik::bench {

struct FrameSize {
  int width;
  int height;
};
inline constexpr FrameSize kSizes[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};

// Byte buffers aligned to the cache line, so that every buffer of a case
// starts a line and byte i of each lies in line i / 64.
inline constexpr std::size_t kLine = 64;
template <class T>
struct LineAllocator {
  using value_type = T;
  LineAllocator() = default;
  template <class U>
  LineAllocator(const LineAllocator<U>&) {}
  T* allocate(std::size_t n) {
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{kLine}));
  }
  void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t{kLine}); }
  template <class U>
  bool operator==(const LineAllocator<U>&) const { return true; }
};
using Bytes = std::vector<std::uint8_t, LineAllocator<std::uint8_t>>;

inline std::string SizeName(FrameSize s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// A frame of BGR bytes with reproducible picture-like content.
inline std::vector<std::uint8_t> MakeFrame(FrameSize s, unsigned seed) {
  std::vector<std::uint8_t> f(static_cast<std::size_t>(s.width) * s.height * 3);
  std::mt19937 rng(seed);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      std::uint8_t* p = &f[(static_cast<std::size_t>(y) * s.width + x) * 3];
      p[0] = static_cast<std::uint8_t>((x + seed * 40) & 0xFF);
      p[1] = static_cast<std::uint8_t>((y * 2 + seed) & 0xFF);
      p[2] = static_cast<std::uint8_t>((rng() & 0x1F) + ((x ^ y) & 0xE0));
    }
  }
  return f;
}

// MakeFrame's content in a line-aligned buffer.
inline Bytes MakeLineFrame(FrameSize s, unsigned seed) {
  const std::vector<std::uint8_t> f = MakeFrame(s, seed);
  return Bytes(f.begin(), f.end());
}

// The memory traffic of a kernel that reads `inputs` frames and writes one
// is (inputs + 1) frames; memcpy moves two bytes of traffic per byte copied,
// so the baseline copies (inputs + 1) / 2 frames' worth of bytes from the
// inputs into the output.
inline void RegisterMemcpyBaseline(int inputs, FrameSize s) {
  const std::string name = "Memcpy/" + std::to_string(inputs) + "in/" + SizeName(s);
  benchmark::RegisterBenchmark(name.c_str(), [inputs, s](benchmark::State& state) {
    std::vector<Bytes> in;
    for (int i = 0; i < inputs; ++i) in.push_back(MakeLineFrame(s, 10 + i));
    Bytes out(in[0].size());
    const std::size_t n = out.size();
    const std::size_t total = n * static_cast<std::size_t>(inputs + 1) / 2;
    for (auto _ : state) {
      std::size_t left = total;
      for (int i = 0; left > 0; ++i) {
        const std::size_t chunk = left < n ? left : n;
        std::memcpy(out.data(), in[static_cast<std::size_t>(i) % in.size()].data(), chunk);
        left -= chunk;
      }
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    state.counters["traffic_frames"] = inputs + 1;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(total));
  })->Unit(benchmark::kMillisecond);
}

// Keeps each case's fastest repetition (the one least disturbed by other
// work on the machine), or its median when only aggregates are reported, in
// seconds per iteration with its counters, so a benchmark can print its
// ratios to the baselines at the end.
class FastestRunReporter : public benchmark::ConsoleReporter {
 public:
  struct Case {
    double seconds;
    benchmark::UserCounters counters;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // With --benchmark_report_aggregates_only only the medians arrive.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = run.run_name.str();
      const double s = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto [it, added] = m_cases.emplace(name, Case{s, run.counters});
      if (added) {
        m_order.push_back(name);
      } else if (s < it->second.seconds) {
        it->second = Case{s, run.counters};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // By name.
  const std::map<std::string, Case>& Cases() const { return m_cases; }
  // Names in the order the cases ran.
  const std::vector<std::string>& Order() const { return m_order; }
  const Case* Find(const std::string& name) const {
    const auto it = m_cases.find(name);
    return it == m_cases.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Case> m_cases;
  std::vector<std::string> m_order;
};

}  // namespace dravik::bench
