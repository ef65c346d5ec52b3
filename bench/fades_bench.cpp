// Times the cross fade, fade in, fade out and chroma key kernels and the
// audio mixes per frame, next to a memcpy of the same traffic in the same
// run, and prints each case's ratio to that baseline at the end.
//
// The audio cases run over a block of as many bytes as a frame of the size
// in their name, so that they pair with the same memcpy baselines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "chromakey_overlay/kernels.h"
#include "common/bench_util.h"
#include "crossfade/kernels.h"
#include "fade/kernels.h"

namespace dravik::bench {
namespace {

// The cross fades take this fraction directly, while the fades get it as a time, 0.3 * 2 = 0.6 s
// of the span. The "@0.3" in the case names is typed separately and must be changed along with it.
constexpr float kProgress = 0.3f;
constexpr float kSpan = 2.0f;  // the weights as the effects form them over a 2 s span
constexpr std::uint32_t kColour = 0x00408CE0;  // an orange, every channel non-zero

using FrameKernel = std::function<void(const std::uint8_t* a, const std::uint8_t* b,
                                       std::uint8_t* out, std::size_t bytes)>;
using AudioKernel = std::function<void(const std::int16_t* a, const std::int16_t* b,
                                       std::int16_t* out, std::size_t samples)>;

// The kernel is captured by value because the lambda runs only in RunSpecifiedBenchmarks, long
// after this call has returned. One-input cases receive b as well and ignore it.
void RegisterFrameCase(const std::string& name, int inputs, FrameSize s, FrameKernel kernel) {
  benchmark::RegisterBenchmark(name.c_str(), [inputs, s, kernel](benchmark::State& state) {
    const std::vector<std::uint8_t> a = MakeFrame(s, 1);
    const std::vector<std::uint8_t> b = MakeFrame(s, 2);
    std::vector<std::uint8_t> out(a.size());
    for (auto _ : state) {
      // DoNotOptimize and ClobberMemory keep the compiler from dropping the writes to out, which
      // nothing reads afterwards.
      kernel(a.data(), b.data(), out.data(), out.size());
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    // PrintRatios reads this counter to choose the baseline, so a case registered without it would
    // make the lookup there throw.
    state.counters["traffic_frames"] = inputs + 1;
    // Counts output bytes only, whereas the memcpy baseline counts every byte it copies. The
    // ratios are therefore formed from times, not from this rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(out.size()));
  })->Unit(benchmark::kMillisecond);
}

void RegisterAudioCase(const std::string& name, int inputs, FrameSize s, AudioKernel kernel) {
  benchmark::RegisterBenchmark(name.c_str(), [inputs, s, kernel](benchmark::State& state) {
    // Two bytes per sample: 1280 x 720 gives 2,764,800 bytes and so 1,382,400 samples.
    const std::size_t samples = static_cast<std::size_t>(s.width) * s.height * 3 / 2;
    std::vector<std::int16_t> a(samples), b(samples), out(samples);
    for (std::size_t i = 0; i < samples; ++i) {
      // The narrowing wraps, which sweeps the whole 16-bit range: i = 885 gives 32745 and i = 886
      // gives -32754.
      a[i] = static_cast<std::int16_t>(i * 37);
      // Made signed before negating. The largest block, 12,441,600 samples, stays below 660
      // million here and so fits even a 32-bit long.
      b[i] = static_cast<std::int16_t>(-static_cast<long>(i) * 53);
    }
    for (auto _ : state) {
      kernel(a.data(), b.data(), out.data(), samples);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    state.counters["traffic_frames"] = inputs + 1;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(samples * 2));
  })->Unit(benchmark::kMillisecond);
}

void RegisterAll() {
  // Both weights are computed once, outside the timed loops, and copied into the lambdas, which
  // outlive this function.
  const float fadeIn = fade::FadeInWeight(kProgress * kSpan, kSpan);
  const float fadeOut = fade::FadeOutWeight(kProgress * kSpan, kSpan);
  for (FrameSize s : kSizes) {
    const std::string size = "@0.3/" + SizeName(s);
    // Each size needs both baselines, since the cases below read either one or two inputs.
    RegisterMemcpyBaseline(1, s);
    RegisterMemcpyBaseline(2, s);
    RegisterFrameCase("CrossFade/Blend" + size, 2, s,
                      [](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                         std::size_t n) { crossfade::BlendBytes(a, b, out, n, kProgress); });
    RegisterFrameCase("CrossFade/Colour" + size, 2, s,
                      [](const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                         std::size_t n) {
                        crossfade::BlendThroughColour(a, b, out, n, kProgress, kColour);
                      });
    // FadeBytes counts in pixels, hence n / 3, while the blend and scale kernels take bytes.
    RegisterFrameCase("FadeIn/Black" + size, 1, s,
                      [fadeIn](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out,
                               std::size_t n) { fade::FadeBytes(a, out, n / 3, fadeIn, 0); });
    RegisterFrameCase("FadeIn/Colour" + size, 1, s,
                      [fadeIn](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out,
                               std::size_t n) { fade::FadeBytes(a, out, n / 3, fadeIn, kColour); });
    RegisterFrameCase("FadeOut/Colour" + size, 1, s,
                      [fadeOut](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out,
                                std::size_t n) { fade::FadeBytes(a, out, n / 3, fadeOut, kColour); });
    RegisterFrameCase("ChromaKey/Scale" + size, 1, s,
                      [](const std::uint8_t* a, const std::uint8_t*, std::uint8_t* out,
                         std::size_t n) {
                        // Doubling and halving a float are exact, so the factor is 0.3f widened to
                        // double, formed as time over span.
                        chromakey::ScaleBytes(a, out, n, static_cast<double>(kProgress * kSpan) /
                                                             static_cast<double>(kSpan));
                      });
    RegisterAudioCase("Audio/CrossFadeMix" + size, 2, s,
                      [](const std::int16_t* a, const std::int16_t* b, std::int16_t* out,
                         std::size_t n) { crossfade::BlendSamples(a, b, out, n, kProgress); });
    RegisterAudioCase("Audio/FadeMix" + size, 1, s,
                      [fadeIn](const std::int16_t* a, const std::int16_t*, std::int16_t* out,
                               std::size_t n) { fade::FadeSamples(a, out, n, fadeIn); });
  }
}

// Each case against Memcpy/<traffic - 1>in of its frame size.
void PrintRatios(const FastestRunReporter& r) {
  std::printf("\n%-36s %10s %12s %10s %7s\n", "case", "ms", "baseline", "base ms", "ratio");
  // The map is sorted by name, so rows come out alphabetically rather than in the order the cases
  // ran.
  for (const auto& [name, run] : r.Cases()) {
    if (name.rfind("Memcpy/", 0) == 0) continue;
    const double time = run.seconds;
    const std::string size = name.substr(name.rfind('/') + 1);
    const int inputs = static_cast<int>(run.counters.at("traffic_frames")) - 1;
    const std::string baseName = "Memcpy/" + std::to_string(inputs) + "in/" + size;
    const FastestRunReporter::Case* base = r.Find(baseName);
    // Happens when a benchmark filter leaves the baselines out; the time is still printed, with
    // dashes for the rest.
    if (!base) {
      std::printf("%-36s %10.4f %12s %10s %7s\n", name.c_str(), time * 1e3, "-", "-", "-");
      continue;
    }
    // A ratio of 1.00 means the kernel takes as long as copying the same traffic. The size is cut
    // from the baseline's label because the case name already shows it.
    std::printf("%-36s %10.4f %12s %10.4f %7.2f\n", name.c_str(), time * 1e3,
                baseName.substr(0, baseName.rfind('/')).c_str(), base->seconds * 1e3,
                time / base->seconds);
  }
}

}  // namespace
}  // namespace dravik::bench

int main(int argc, char** argv) {
  dravik::bench::RegisterAll();
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so anything left is a mistyped option and stops the
  // run before any timing.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  dravik::bench::FastestRunReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Must follow the run, which is what fills the reporter.
  dravik::bench::PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
