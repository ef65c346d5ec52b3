// The suite's catalogue, its frame and audio cases and its entry point.
//
//   dravik_bench_suite [Google Benchmark flags]
//   dravik_bench_suite --dump-frames=DIR [--dump-size=WxH]
//   dravik_bench_suite --catalogue     one line per case: family case inputs peer
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

#include "suite_support.h"

namespace dravik::bench::suite {

std::vector<FrameCase>& FrameCases() {
  static std::vector<FrameCase> cases;
  return cases;
}

std::vector<AudioCase>& AudioCases() {
  static std::vector<AudioCase> cases;
  return cases;
}

std::vector<ObjectCase>& ObjectCases() {
  static std::vector<ObjectCase> cases;
  return cases;
}

void AddFrameCase(FrameCase c) { FrameCases().push_back(std::move(c)); }
void AddObjectCase(ObjectCase c) { ObjectCases().push_back(std::move(c)); }
void AddAudioCase(AudioCase c) { AudioCases().push_back(std::move(c)); }

const std::vector<std::uint8_t>& InputFrame(FrameSize s, unsigned seed) {
  static std::mutex lock;
  static std::map<std::tuple<int, int, unsigned>, std::unique_ptr<std::vector<std::uint8_t>>> frames;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = frames[{s.width, s.height, seed}];
  if (!slot) slot = std::make_unique<std::vector<std::uint8_t>>(MakeFrame(s, seed));
  return *slot;
}

const std::vector<std::int16_t>& InputBlock(std::size_t n, unsigned seed) {
  static std::mutex lock;
  static std::map<std::pair<std::size_t, unsigned>, std::unique_ptr<std::vector<std::int16_t>>> blocks;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = blocks[{n, seed}];
  if (!slot) {
    slot = std::make_unique<std::vector<std::int16_t>>(n);
    std::mt19937 rng(seed);
    for (auto& v : *slot) v = static_cast<std::int16_t>(static_cast<std::int32_t>(rng() & 0xFFFF) - 32768);
  }
  return *slot;
}

void SetFrameCounters(benchmark::State& state, FrameSize s, int trafficFrames) {
  const std::int64_t frameBytes = static_cast<std::int64_t>(s.width) * s.height * 3;
  state.counters["traffic_frames"] = trafficFrames;
  state.counters["pixels"] = static_cast<double>(s.width) * s.height;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * frameBytes * trafficFrames);
}

namespace {

std::string CaseName(const FrameCase& c, FrameSize s) {
  return c.family + "/" + c.name + "/" + SizeName(s);
}

}  // namespace

bool MatchesReference(const FrameCase& c, FrameSize s) {
  static std::mutex lock;
  static std::map<std::string, bool> checked;
  if (!c.reference) return true;
  const std::string key = CaseName(c, s);
  std::lock_guard<std::mutex> guard(lock);
  auto it = checked.find(key);
  if (it != checked.end()) return it->second;
  const auto& a = InputFrame(s, kSeedA);
  const auto& b = InputFrame(s, kSeedB);
  // Different fill values, so that a byte left unwritten by either path
  // shows up as a difference.
  std::vector<std::uint8_t> fast(a.size(), 0x5A), plain(a.size(), 0xA5);
  c.run(a.data(), b.data(), fast.data(), s);
  c.reference(a.data(), b.data(), plain.data(), s);
  return checked[key] = fast == plain;
}

namespace {

void RunFrameCase(benchmark::State& state, const FrameCase& c, FrameSize s) {
  if (!MatchesReference(c, s)) {
    state.SkipWithError("fast path output differs from the plain formula");
    return;
  }
  const auto& a = InputFrame(s, kSeedA);
  const auto& b = InputFrame(s, kSeedB);
  std::vector<std::uint8_t> out(a.size());
  for (auto _ : state) {
    c.run(a.data(), b.data(), out.data(), s);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetFrameCounters(state, s, c.inputs + 1);
}

// One second of 48 kHz stereo: large enough that call overhead does not
// hide the per-sample cost, small enough to stay in the caches, as a
// frame's block does.
constexpr std::size_t kAudioSamples = 96000;

// The audio baselines are the frame baselines over a "frame" of as many
// bytes as the block: 96000 samples are 192000 bytes, 64000 x 1 pixels.
static_assert(kAudioSamples * sizeof(std::int16_t) % 3 == 0);
constexpr FrameSize kAudioAsFrame{static_cast<int>(kAudioSamples * sizeof(std::int16_t) / 3), 1};

}  // namespace

void RegisterFrameCases() {
  for (FrameSize s : kSizes) {
    RegisterMemcpyBaseline(1, s);
    RegisterMemcpyBaseline(2, s);
  }
  for (const FrameCase& c : FrameCases()) {
    for (FrameSize s : kSizes) {
      const FrameCase* cp = &c;
      benchmark::RegisterBenchmark(CaseName(c, s).c_str(),
                                   [cp, s](benchmark::State& st) { RunFrameCase(st, *cp, s); })
          ->Unit(benchmark::kMillisecond);
    }
  }
}

void RegisterObjectCases() {
  for (const ObjectCase& c : ObjectCases()) {
    for (FrameSize s : kSizes) {
      const ObjectCase* cp = &c;
      const std::string name = "Object/" + c.family + "/" + c.name + "/" + SizeName(s);
      benchmark::RegisterBenchmark(name.c_str(), [cp, s](benchmark::State& st) { cp->run(st, s); })
          ->Unit(benchmark::kMillisecond);
    }
  }
}

void RegisterAudioCases() {
  RegisterMemcpyBaseline(1, kAudioAsFrame);
  RegisterMemcpyBaseline(2, kAudioAsFrame);
  for (const AudioCase& c : AudioCases()) {
    const AudioCase* cp = &c;
    const std::string name = "Audio/" + c.family + "/" + std::to_string(kAudioSamples);
    benchmark::RegisterBenchmark(name.c_str(), [cp](benchmark::State& state) {
      const auto& a = InputBlock(kAudioSamples, 20);
      const auto& b = InputBlock(kAudioSamples, 21);
      std::vector<std::int16_t> out(kAudioSamples, 0x5A5A);
      if (cp->reference) {
        std::vector<std::int16_t> plain(kAudioSamples, -0x5A5B);
        cp->run(a.data(), b.data(), out.data(), kAudioSamples);
        cp->reference(a.data(), b.data(), plain.data(), kAudioSamples);
        if (out != plain) {
          state.SkipWithError("fast path output differs from the plain formula");
          return;
        }
      }
      for (auto _ : state) {
        cp->run(a.data(), b.data(), out.data(), kAudioSamples);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
      }
      state.counters["traffic_frames"] = cp->inputs + 1;
    })->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace dravik::bench::suite

namespace {

bool ParseSize(const char* text, dravik::bench::FrameSize* s) {
  return std::sscanf(text, "%dx%d", &s->width, &s->height) == 2 && s->width > 0 && s->height > 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace dravik::bench;
  std::string dumpDir;
  FrameSize dumpSize{640, 360};
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--catalogue") == 0) {
      for (const auto& c : suite::FrameCases()) {
        std::printf("%s %s %d %s\n", c.family.c_str(), c.name.c_str(), c.inputs,
                    c.peer.empty() ? "-" : c.peer.c_str());
      }
      for (const auto& c : suite::AudioCases()) std::printf("Audio %s %d -\n", c.family.c_str(), c.inputs);
      return 0;
    }
    if (std::strncmp(argv[i], "--dump-frames=", 14) == 0) {
      dumpDir = argv[i] + 14;
    } else if (std::strncmp(argv[i], "--dump-size=", 12) == 0) {
      if (!ParseSize(argv[i] + 12, &dumpSize)) {
        std::fprintf(stderr, "bad --dump-size: %s\n", argv[i] + 12);
        return 2;
      }
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (!dumpDir.empty()) return suite::DumpPeerFrames(dumpDir, dumpSize) ? 0 : 1;

  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;
  suite::RegisterFrameCases();
  suite::RegisterObjectCases();
  suite::RegisterAudioCases();
  suite::RegisterPeers();
  suite::RegisterScaling();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
