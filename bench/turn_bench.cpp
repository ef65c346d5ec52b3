// What turning a clip's pictures upright costs per 1920 x 1080 frame, for
// 8-bit 4:2:0 (phones' usual format), 10-bit 4:2:0 and the BGR0 that FFV1
// clips decode to: each turn beside a plain copy of the same frame (the
// same traffic) and the conversion to the host's layout that follows it,
// all in one run.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>
#include <string>

#include "media/frame_converter.h"
#include "media/frame_turner.h"

namespace {

using dravik::render::AllocFrame;
using dravik::render::FramePtr;

// Format and size are set before av_frame_get_buffer, which works out the planes and their buffers
// from them.
FramePtr Picture(AVPixelFormat format) {
  FramePtr f = AllocFrame();
  f->format = format;
  f->width = 1920;
  f->height = 1080;
  if (av_frame_get_buffer(f.get(), 0) < 0) throw std::bad_alloc();
  // Goes by buffer rather than by plane, so row padding is filled too and it does not matter
  // whether planes share one buffer. The value wraps at 256: in buffer 0, byte 36 holds 252 and
  // byte 37 holds 3.
  for (int p = 0; p < 4 && f->buf[p]; ++p) {
    for (std::size_t i = 0; i < f->buf[p]->size; ++i) f->buf[p]->data[i] = static_cast<std::uint8_t>(i * 7 + p);
  }
  return f;
}

void Copy(benchmark::State& state, AVPixelFormat format) {
  // Filling both pictures here touches their memory before the timed loop, so first-use page costs
  // stay out of the copy's time.
  FramePtr src = Picture(format), dst = Picture(format);
  for (auto _ : state) {
    av_frame_copy(dst.get(), src.get());
    benchmark::DoNotOptimize(dst->data[0][0]);
  }
}

void Turn(benchmark::State& state, AVPixelFormat format, dravik::render::Orientation o) {
  FramePtr src = Picture(format);
  dravik::render::FrameTurner turner(o);
  std::string error;
  for (auto _ : state) {
    // A clone only takes a new reference to the source's buffers, so each turn starts from the
    // same picture with no pixel copy in its time.
    FramePtr f(av_frame_clone(src.get()));
    if (!turner.Apply(&f, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(f->data[0][0]);
  }
}

void ToBgr(benchmark::State& state, AVPixelFormat format) {
  FramePtr src = Picture(format);
  // One packed frame is 3 * 1920 * 1080 = 6,220,800 bytes; the slack comes on top of that.
  std::vector<std::uint8_t> bgr(3 * 1920 * 1080 + dravik::render::kBgrReadSlack);
  dravik::render::FrameConverter conv;
  for (auto _ : state) {
    conv.ToBgr(src.get(), bgr.data(), 1920, 1080);
    benchmark::DoNotOptimize(bgr[0]);
  }
}

// The arguments after the function are passed to it behind the state. Five cases for each format
// share its name as prefix, so a filter such as Yuv420p10/ picks one format.
void Register(const char* name, AVPixelFormat format) {
  const std::string n = name;
  benchmark::RegisterBenchmark((n + "/Copy").c_str(), Copy, format)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((n + "/QuarterTurn").c_str(), Turn, format,
                               dravik::render::Orientation{true, false, true})
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((n + "/HalfTurn").c_str(), Turn, format,
                               dravik::render::Orientation{false, true, true})
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((n + "/Mirror").c_str(), Turn, format,
                               dravik::render::Orientation{false, true, false})
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((n + "/ToBgr").c_str(), ToBgr, format)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  Register("Yuv420p", AV_PIX_FMT_YUV420P);
  Register("Yuv420p10", AV_PIX_FMT_YUV420P10);
  Register("Bgr0", AV_PIX_FMT_BGR0);
  // Takes the library's own flags out of argv, and has to come before the run for a filter to
  // apply.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
