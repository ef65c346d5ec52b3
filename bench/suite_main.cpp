// The suite's frame and audio cases and its entry point.
//
//   dravik_bench_suite [Google Benchmark flags]
//   dravik_bench_suite --dump-frames=DIR [--dump-size=WxH]
//   dravik_bench_suite --catalogue     one line per case:
//                                      family case inputs peer floor level
//   dravik_bench_suite --pairs-out=FILE [Google Benchmark flags]
//                                      also writes every pair's times
//   --part=one-thread   only what runs on one thread (to be pinned to a core)
//   --part=threads      only what runs on several: the scaling, and the pairs
//                       with FFmpeg on its default thread count
//   --pair-time=S       seconds of pairs per run of a pair case
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "bands/bands.h"
#include "suite_support.h"

namespace dravik::bench::suite {

namespace {

// The case in alternation with its floor, on the same frames: each pair is
// one frame of each.
void RunFrameCase(benchmark::State& state, const FrameCase& c, FrameSize s, const std::string& name) {
  if (!MatchesReference(c, s)) {
    state.SkipWithError("fast path output differs from the plain formula");
    return;
  }
  const std::vector<FloorStep> floors = FloorStepsOf(c, s);
  if (floors.empty()) {
    state.SkipWithError("no floor for this case at this size");
    return;
  }
  const auto& a = InputFrame(s, kSeedA);
  const auto& b = InputFrame(s, kSeedB);
  Bytes out(a.size());
  const std::size_t fastest = FastestStep(floors.size(), [&](std::size_t k) {
    floors[k].run(a.data(), b.data(), out.data(), s);
    benchmark::ClobberMemory();
  });
  const FloorStep& floor = floors[fastest];
  auto step = [&](const FrameRun& run) {
    return [&, run] {
      run(a.data(), b.data(), out.data(), s);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
      return true;
    };
  };
  TimePairs(state, name, step(c.run), step(floor.run), {});
  SetFrameCounters(state, s, c.inputs + 1);
  state.counters["floor_traffic_frames"] = floor.trafficFrames;
  state.counters["floor_mover"] = static_cast<double>(fastest);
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
      const std::string name = CaseName(c, s);
      // One iteration is a run of pairs for the pair time; every run is
      // reported, so the pairs written out are exactly those timed.
      benchmark::RegisterBenchmark(name.c_str(),
                                   [cp, s, name](benchmark::State& st) { RunFrameCase(st, *cp, s, name); })
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

namespace {

// The case at two sizes in alternation, each frame warm: the pairs give the
// time per pixel at one size over the other with both under the same load.
void RunSizePair(benchmark::State& state, const FrameCase& c, FrameSize large, FrameSize small,
                 const std::string& name) {
  if (!MatchesReference(c, large) || !MatchesReference(c, small)) {
    state.SkipWithError("fast path output differs from the plain formula");
    return;
  }
  auto step = [&c](FrameSize s) {
    const Bytes& a = InputFrame(s, kSeedA);
    const Bytes& b = InputFrame(s, kSeedB);
    return [&c, s, &a, &b, out = std::make_shared<Bytes>(a.size())] {
      c.run(a.data(), b.data(), out->data(), s);
      benchmark::DoNotOptimize(out->data());
      benchmark::ClobberMemory();
      return true;
    };
  };
  TimePairs(state, name, step(large), step(small), {}, true);
}

}  // namespace

void RegisterSizePairs() {
  constexpr FrameSize kLarge{1920, 1080}, kSmall{1280, 720};
  for (const FrameCase& c : FrameCases()) {
    const FrameCase* cp = &c;
    const std::string name = "Sizes/" + c.family + "/" + c.name + "/" + SizeName(kLarge) + "-" + SizeName(kSmall);
    benchmark::RegisterBenchmark(name.c_str(), [cp, name, kLarge, kSmall](benchmark::State& st) {
      RunSizePair(st, *cp, kLarge, kSmall, name);
    })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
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
  std::string dumpDir, pairsOut, part;
  FrameSize dumpSize{640, 360};
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--catalogue") == 0) {
      for (const auto& c : suite::FrameCases()) {
        std::printf("%s %s %d %s %s %s\n", c.family.c_str(), c.name.c_str(), c.inputs,
                    c.peer.empty() ? "-" : c.peer.c_str(), suite::FloorOf(c).c_str(),
                    suite::VectorLevelOf(c).c_str());
      }
      for (const auto& c : suite::AudioCases()) {
        std::printf("Audio %s %d - Memcpy/%din -\n", c.family.c_str(), c.inputs, c.inputs);
      }
      std::printf("# cpu %s\n", suite::SupportedVectorLevel().c_str());
      return 0;
    }
    if (std::strncmp(argv[i], "--pairs-out=", 12) == 0) {
      pairsOut = argv[i] + 12;
    } else if (std::strncmp(argv[i], "--part=", 7) == 0) {
      part = argv[i] + 7;
      if (part != "one-thread" && part != "threads") {
        std::fprintf(stderr, "bad --part: %s\n", part.c_str());
        return 2;
      }
    } else if (std::strncmp(argv[i], "--pair-time=", 12) == 0) {
      const double seconds = std::atof(argv[i] + 12);
      if (!(seconds > 0)) {
        std::fprintf(stderr, "bad --pair-time: %s\n", argv[i] + 12);
        return 2;
      }
      suite::SetPairSeconds(seconds);
    } else if (std::strncmp(argv[i], "--dump-frames=", 14) == 0) {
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
  const bool oneThread = part != "threads", threads = part != "one-thread";
  if (oneThread) {
    suite::RegisterFrameCases();
    suite::RegisterSizePairs();
    suite::RegisterObjectCases();
    suite::RegisterAudioCases();
    suite::RegisterStreaming();
  }
  // Our cases run on one thread unless they say otherwise: the frame steps
  // split a frame across the module's pool by default.
  dravik::bands::SetThreadCount(1);
  suite::RegisterPeers(oneThread, threads);
  if (threads) {
    suite::RegisterScaling();
    suite::RegisterPoolPeers();
    suite::RegisterPoolCases();
    suite::RegisterBandsPay();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!pairsOut.empty() && !suite::WritePairs(pairsOut)) {
    std::fprintf(stderr, "cannot write %s\n", pairsOut.c_str());
    return 1;
  }
  return 0;
}
