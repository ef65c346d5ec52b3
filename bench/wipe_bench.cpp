// Every wipe pattern at two points of its span, and the audio mix, timed
// beside the memcpy of one frame. A pattern reads one frame's worth of
// pixels (each from A or from B) and writes one, so its floor is that copy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/bench_util.h"
#include "wipe/kernels.h"

namespace dravik::bench {
namespace {

struct PatternName {
  std::int32_t code;
  const char* name;
};
constexpr PatternName kPatterns[] = {
    {wipe::kLeftToRight, "LeftToRight"},
    {wipe::kRightToLeft, "RightToLeft"},
    {wipe::kTopToBottom, "TopToBottom"},
    {wipe::kBottomToTop, "BottomToTop"},
    {wipe::kCircleFromCenter, "CircleFromCenter"},
    {wipe::kCircleToCenter, "CircleToCenter"},
    {wipe::kCheckerboard, "Checkerboard"},
    {wipe::kHorizontalBlind, "HorizontalBlind"},
    {wipe::kVerticalBlind, "VerticalBlind"},
    {wipe::kHorizontalPart, "HorizontalPart"},
    {wipe::kVerticalPart, "VerticalPart"},
    {wipe::kClockwiseDial, "ClockwiseDial"},
    {wipe::kCounterClockwiseDial, "CounterClockwiseDial"},
};
constexpr float kProgress[] = {0.3f, 0.7f};
constexpr std::size_t kAudioSamples = 3200;  // one 30 fps frame of 48 kHz stereo

// Input frames made once per size and shared by every case.
const std::vector<std::uint8_t>& Input(FrameSize s, unsigned seed) {
  static std::map<std::pair<std::string, unsigned>, std::vector<std::uint8_t>> frames;
  auto& f = frames[{SizeName(s), seed}];
  if (f.empty()) f = MakeFrame(s, seed);
  return f;
}

std::string ProgressName(float p) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", p);
  return text;
}

void RegisterPattern(const PatternName& pt, float p, FrameSize s) {
  const std::string name = std::string("Wipe/") + pt.name + "@" + ProgressName(p) + "/" + SizeName(s);
  benchmark::RegisterBenchmark(name.c_str(), [code = pt.code, p, s](benchmark::State& state) {
    const auto& a = Input(s, 1);
    const auto& b = Input(s, 2);
    std::vector<std::uint8_t> out(a.size());
    const wipe::Frames frames{a.data(), b.data(), out.data(), s.width, s.height};
    for (auto _ : state) {
      wipe::RunPattern(code, frames, p);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    state.counters["traffic_frames"] = 2;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(out.size()));
  })->Unit(benchmark::kMillisecond);
}

// The floor of a pattern whose cells are narrower than a cache line: a
// select that reads the whole of both frames and writes the output, with a
// mask that changes every vector so nothing can be folded away. 16-byte
// vectors stream as fast as wider ones here.
typedef std::uint8_t V16 __attribute__((vector_size(16)));

void SelectBoth(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
  V16 mask = {};
  std::size_t i = 0;
  for (; i + sizeof(V16) <= n; i += sizeof(V16)) {
    V16 x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    const V16 v = x ^ ((x ^ y) & mask);
    std::memcpy(out + i, &v, sizeof v);
    mask = ~mask;
  }
  for (; i < n; ++i) out[i] = a[i];
}

void RegisterSelectFloor(FrameSize s) {
  const std::string name = "Wipe/SelectBothFrames/" + SizeName(s);
  benchmark::RegisterBenchmark(name.c_str(), [s](benchmark::State& state) {
    const auto& a = Input(s, 1);
    const auto& b = Input(s, 2);
    std::vector<std::uint8_t> out(a.size());
    for (auto _ : state) {
      SelectBoth(a.data(), b.data(), out.data(), out.size());
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    state.counters["traffic_frames"] = 3;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(out.size()));
  })->Unit(benchmark::kMillisecond);
}

void RegisterAudio() {
  const std::string name = "Wipe/AudioMix@0.3/" + std::to_string(kAudioSamples);
  benchmark::RegisterBenchmark(name.c_str(), [](benchmark::State& state) {
    std::vector<std::int16_t> a(kAudioSamples), b(kAudioSamples), out(kAudioSamples);
    for (std::size_t i = 0; i < kAudioSamples; ++i) {
      a[i] = static_cast<std::int16_t>(i * 37);
      b[i] = static_cast<std::int16_t>(-static_cast<int>(i) * 53);
    }
    for (auto _ : state) {
      wipe::MixAudio(a.data(), b.data(), out.data(), kAudioSamples, 0.3f);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    state.counters["traffic_frames"] = 3;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kAudioSamples));
  })->Unit(benchmark::kMicrosecond);
}

// Each wipe case against memcpy of one frame of its size.
void PrintRatios(const FastestRunReporter& r) {
  std::printf("\n%-40s %12s %12s %8s\n", "case", "ms", "memcpy ms", "ratio");
  for (const auto& [name, run] : r.Cases()) {
    if (name.rfind("Wipe/", 0) != 0) continue;
    const double time = run.seconds;
    const std::string size = name.substr(name.rfind('/') + 1);
    const FastestRunReporter::Case* base = r.Find("Memcpy/1in/" + size);
    if (!base) {
      std::printf("%-40s %12.4f %12s %8s\n", name.c_str(), time * 1e3, "-", "-");
      continue;
    }
    std::printf("%-40s %12.4f %12.4f %8.2f\n", name.c_str(), time * 1e3, base->seconds * 1e3,
                time / base->seconds);
  }
}

}  // namespace
}  // namespace dravik::bench

int main(int argc, char** argv) {
  using namespace dravik::bench;
  for (FrameSize s : kSizes) {
    RegisterMemcpyBaseline(1, s);
    RegisterSelectFloor(s);
    for (const PatternName& pt : kPatterns) {
      for (float p : kProgress) RegisterPattern(pt, p, s);
    }
  }
  RegisterAudio();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FastestRunReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
