// The watermark's frame step: every preset half way through its animation
// (opacities 0.25 and 0.5, which fixed point holds exactly) and at 0.3 and
// 0.7 of it (opacities such as 0.15 or 0.7, which it does not), the default
// logo at its end, at each frame size, timed in the same run as the memcpy
// of one frame. After the run each case's time is printed as a ratio of
// that memcpy.
//
//   watermark_bench [Google Benchmark flags]
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/bench_util.h"
#include "watermark/kernels.h"
#include "watermark/settings.h"

namespace dravik::bench {
namespace {

const char* const kPresetNames[kWatermarkPresetCount] = {"WatermarkLogo", "SpinIn", "SpinOut",
                                                         "ShrinkToCenter", "GrowFromCenter"};

// The share of the watermark frame's 64-byte lines that the sampling reads,
// following the step's own source positions.
double SampledFraction(const watermark::Animation& a, FrameSize s) {
  const watermark::Layout l = watermark::Place(a, s.width, s.height);
  if (!l.draws) return 0.0;
  const std::size_t stride = 3 * static_cast<std::size_t>(s.width);
  std::vector<std::size_t> columns;  // line-relative byte offsets of a row
  double srcX = l.srcX0;
  for (std::int32_t k = 0; k < l.w; ++k, srcX += l.sx)
    columns.push_back(3 * static_cast<std::size_t>(srcX));
  std::vector<bool> lines((stride * static_cast<std::size_t>(s.height) + 63) / 64);
  double srcY = l.srcY0;
  std::int32_t previous = -1;
  for (std::int32_t j = 0; j < l.h; ++j, srcY += l.sy) {
    const auto row = static_cast<std::int32_t>(srcY);
    if (row == previous) continue;
    previous = row;
    for (std::size_t c : columns) {
      const std::size_t at = static_cast<std::size_t>(row) * stride + c;
      lines[at / 64] = true;
      lines[(at + 2) / 64] = true;
    }
  }
  const auto read = static_cast<double>(std::count(lines.begin(), lines.end(), true));
  return read * 64.0 / (static_cast<double>(stride) * s.height);
}

void RegisterCase(int preset, double t, FrameSize s) {
  char point[16];
  std::snprintf(point, sizeof point, "%g", t);
  const std::string name =
      std::string("Watermark/") + kPresetNames[preset] + "@" + point + "/" + SizeName(s);
  benchmark::RegisterBenchmark(name.c_str(), [preset, t, s](benchmark::State& state) {
    const WatermarkSettings& settings = g_watermarkPresets[preset];
    // The animation runs over fadeDuration; a span of the same length puts
    // curTime = t x fadeDuration at progress t.
    const float span = static_cast<float>(settings.fadeDuration);
    const watermark::Animation a = watermark::Animate(settings, static_cast<float>(t) * span, span);
    const std::vector<std::uint8_t> first = MakeFrame(s, 10);
    const std::vector<std::uint8_t> second = MakeFrame(s, 11);
    const std::uint8_t* primary = settings.secondIsPrimary ? second.data() : first.data();
    const std::uint8_t* mark = settings.secondIsPrimary ? first.data() : second.data();
    std::vector<std::uint8_t> out(first.size());
    for (auto _ : state) {
      watermark::Composite(primary, mark, out.data(), out.size(), s.width, s.height, a);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
    // The primary is read and the output written whole; of the watermark
    // frame only the cache lines holding sampled pixels are read.
    state.counters["traffic_frames"] = 2.0 + SampledFraction(a, s);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(out.size()));
  })->Unit(benchmark::kMillisecond);
}

// Each watermark case against memcpy of one frame of its size.
void PrintRatios(const FastestRunReporter& r) {
  std::printf("\n%-44s %12s %12s %8s\n", "case", "ms", "memcpy ms", "ratio");
  for (const std::string& name : r.Order()) {
    if (name.rfind("Watermark/", 0) != 0) continue;
    const std::string size = name.substr(name.rfind('/') + 1);
    const FastestRunReporter::Case* base = r.Find("Memcpy/1in/" + size);
    if (!base) continue;
    const double t = r.Find(name)->seconds;
    std::printf("%-44s %12.3f %12.3f %8.2f\n", name.c_str(), t * 1e3, base->seconds * 1e3,
                t / base->seconds);
  }
}

}  // namespace
}  // namespace dravik::bench

int main(int argc, char** argv) {
  using namespace dravik::bench;
  for (FrameSize s : kSizes) {
    RegisterMemcpyBaseline(1, s);
    for (double t : {0.5, 0.3, 0.7}) {
      for (int preset = 0; preset < dravik::kWatermarkPresetCount; ++preset)
        RegisterCase(preset, t, s);
    }
    RegisterCase(0, 1.0, s);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FastestRunReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
