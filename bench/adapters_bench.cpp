// What the editor adapters add to an effect, per 1920 x 1080 frame: each
// case's frame step on the module's own frames (the kernel alone), then the
// same effect through the MLT route (rgb24, top row first, the frame written
// in place) and, where the effect is offered there, the frei0r route (RGBA
// in and out), timed one after the other in this run. The summary gives
// each route's time as a ratio to the kernel's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/frei0r/route.h"
#include "adapters/mlt/route.h"
#include "bands/bands.h"
#include "chromakey_overlay/step.h"
#include "common/bench_util.h"
#include "crossfade/step.h"
#include "fade/step.h"
#include "watermark/step.h"
#include "wipe/step.h"

namespace {

using dravik::bench::FrameSize;
namespace mlt = dravik::adapters::mlt;
namespace f0r = dravik::adapters::frei0r;

constexpr FrameSize kSize{1920, 1080};
// Progress 0.3 for every case: both sources do real work.
constexpr float kCurTime = 0.3f;

struct Case {
  std::string name;
  mlt::Job job;  // the effect, its settings and the host's times
  bool frei0r;   // the effect is offered as a frei0r plug-in
};

mlt::Job MakeJob(mlt::Effect effect, std::uint32_t colour = 0, std::int32_t pattern = 1,
                 int preset = -1) {
  mlt::Job job;
  job.effect = effect;
  job.colour = colour;
  job.pattern = pattern;
  job.curTime = kCurTime;
  job.totalTime = 1.0f;
  if (preset >= 0) {
    dravik::LoadPreset(preset, &job.watermark);
    // The animation's own length, so that t = 0.3 as well.
    job.curTime = static_cast<float>(0.3 * job.watermark.fadeDuration);
    job.totalTime = static_cast<float>(job.watermark.fadeDuration);
  }
  return job;
}

std::vector<Case> Cases() {
  using E = mlt::Effect;
  return {
      {"CrossFade/Plain", MakeJob(E::kCrossFade), true},
      {"CrossFade/Colour", MakeJob(E::kCrossFade, 0x00CC6633), true},
      {"FadeIn/Colour", MakeJob(E::kFadeIn, 0x00CC6633), true},
      {"FadeOut/Black", MakeJob(E::kFadeOut), true},
      {"ChromaKey", MakeJob(E::kChromaKey), true},
      {"Wipe/LeftToRight", MakeJob(E::kWipe, 0, 1), false},
      {"Wipe/CircleFromCenter", MakeJob(E::kWipe, 0, 5), false},
      {"Wipe/Checkerboard", MakeJob(E::kWipe, 0, 7), false},
      {"Wipe/ClockwiseDial", MakeJob(E::kWipe, 0, 12), false},
      {"Watermark/Logo", MakeJob(E::kWatermark, 0, 1, 0), false},
      {"Watermark/SpinIn", MakeJob(E::kWatermark, 0, 1, 1), false},
      {"Watermark/ShrinkToCenter", MakeJob(E::kWatermark, 0, 1, 3), false},
  };
}

// The step as the effect class runs it on the host's frames: bottom row
// first, blue first, the output a frame of its own.
void KernelFrame(const mlt::Job& job, const std::uint8_t* a, const std::uint8_t* b,
                 std::uint8_t* out) {
  const std::size_t n = static_cast<std::size_t>(kSize.width) * kSize.height * 3;
  switch (job.effect) {
    case mlt::Effect::kCrossFade:
      dravik::crossfade::Step(job.curTime, job.totalTime, job.colour).Video(a, b, out, n);
      break;
    case mlt::Effect::kFadeIn:
    case mlt::Effect::kFadeOut:
      dravik::fade::Step(job.effect == mlt::Effect::kFadeIn ? dravik::fade::Direction::kIn
                                                            : dravik::fade::Direction::kOut,
                         job.curTime, job.totalTime, job.colour)
          .Video(a, out, n / 3);
      break;
    case mlt::Effect::kChromaKey:
      dravik::chromakey::Step(job.curTime, job.totalTime).Video(a, out, n);
      break;
    case mlt::Effect::kWipe:
      dravik::wipe::Step(job.curTime, job.totalTime, job.pattern, {})
          .Video({a, b, out, kSize.width, kSize.height});
      break;
    case mlt::Effect::kWatermark:
      dravik::watermark::Step(job.watermark, job.curTime, job.totalTime)
          .Video(a, b, out, n, kSize.width, kSize.height);
      break;
  }
}

f0r::Effect Frei0rEffect(mlt::Effect e) {
  switch (e) {
    case mlt::Effect::kFadeIn: return f0r::Effect::kFadeIn;
    case mlt::Effect::kFadeOut: return f0r::Effect::kFadeOut;
    case mlt::Effect::kChromaKey: return f0r::Effect::kChromaKey;
    default: return f0r::Effect::kCrossFade;
  }
}

std::vector<std::uint8_t> Rgba(const std::vector<std::uint8_t>& rgb, std::uint8_t alpha) {
  std::vector<std::uint8_t> out(rgb.size() / 3 * 4);
  for (std::size_t k = 0; k < rgb.size() / 3; ++k) {
    std::memcpy(&out[4 * k], &rgb[3 * k], 3);
    out[4 * k + 3] = alpha;
  }
  return out;
}

void Register(const Case& c) {
  const std::string size = std::string(1, '/').append(dravik::bench::SizeName(kSize));
  benchmark::RegisterBenchmark(("Kernel/" + c.name + size).c_str(), [c](benchmark::State& state) {
    const auto a = dravik::bench::MakeFrame(kSize, 1);
    const auto b = dravik::bench::MakeFrame(kSize, 2);
    std::vector<std::uint8_t> out(a.size());
    for (auto _ : state) {
      KernelFrame(c.job, a.data(), b.data(), out.data());
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  })->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark(("Mlt/" + c.name + size).c_str(), [c](benchmark::State& state) {
    auto a = dravik::bench::MakeFrame(kSize, 1);
    const auto b = dravik::bench::MakeFrame(kSize, 2);
    // MLT's pool hands out the output; here it is made once, as the pool
    // reuses its blocks.
    std::vector<std::uint8_t> apart(mlt::WritesApart(c.job.effect) ? a.size() : 0);
    std::uint8_t* out = apart.empty() ? a.data() : apart.data();
    for (auto _ : state) {
      mlt::Video(c.job, a.data(), b.data(), out, kSize.width, kSize.height);
      benchmark::DoNotOptimize(out);
      benchmark::ClobberMemory();
    }
  })->Unit(benchmark::kMillisecond);

  if (!c.frei0r) return;
  benchmark::RegisterBenchmark(("Frei0r/" + c.name + size).c_str(), [c](benchmark::State& state) {
    const auto a = Rgba(dravik::bench::MakeFrame(kSize, 1), 0xC0);
    const auto b = Rgba(dravik::bench::MakeFrame(kSize, 2), 0x40);
    std::vector<std::uint8_t> out(a.size());
    const f0r::Settings settings{kCurTime, c.job.colour};
    const std::size_t pixels = static_cast<std::size_t>(kSize.width) * kSize.height;
    for (auto _ : state) {
      f0r::Run(Frei0rEffect(c.job.effect), settings, a.data(), b.data(), out.data(), pixels);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  })->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Kernel and routes alike on one thread: the steps would otherwise split
  // frames across the pool.
  dravik::bands::SetThreadCount(1);
  const std::vector<Case> cases = Cases();
  for (const Case& c : cases) Register(c);
  dravik::bench::FastestRunReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  // Targets: the MLT route within 1.3x of the kernel, the frei0r route
  // within 2.5x.
  const std::string size = std::string(1, '/').append(dravik::bench::SizeName(kSize));
  std::printf("\n%-26s %10s %10s %7s %10s %7s\n", "case (1920x1080)", "kernel ms", "MLT ms",
              "ratio", "frei0r ms", "ratio");
  for (const Case& c : cases) {
    const auto* kernel = reporter.Find("Kernel/" + c.name + size);
    const auto* viaMlt = reporter.Find("Mlt/" + c.name + size);
    const auto* viaFrei0r = reporter.Find("Frei0r/" + c.name + size);
    if (!kernel || !viaMlt) continue;
    std::printf("%-26s %10.3f %10.3f %6.2fx", c.name.c_str(), kernel->seconds * 1e3,
                viaMlt->seconds * 1e3, viaMlt->seconds / kernel->seconds);
    if (viaFrei0r) {
      std::printf(" %10.3f %6.2fx", viaFrei0r->seconds * 1e3, viaFrei0r->seconds / kernel->seconds);
    }
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
