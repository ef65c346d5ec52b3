// The FFmpeg peers, timed per frame on the suite's own frame content, and
// the frame dumps used to check by eye that each pair does the same kind of
// thing.
#include <cstdio>
#include <memory>
#include <set>

extern "C" {
#include <libavutil/frame.h>
}

#include "peer_ffmpeg.h"
#include "suite_support.h"

namespace dravik::bench::suite {
namespace {

using peer::Graph;

struct PeerFilter {
  Graph::Kind kind;
  std::string filter;
};

PeerFilter FilterOf(const std::string& name) {
  const auto dot = name.find('.');
  const std::string family = name.substr(0, dot);
  return {family == "fade" ? Graph::Kind::kFade : Graph::Kind::kXfade, name.substr(dot + 1)};
}

struct FrameDeleter {
  void operator()(AVFrame* f) const { peer::FreeFrame(f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

void RunXfade(benchmark::State& state, const std::string& transition, FrameSize s) {
  FramePtr a(peer::MakeGbrpFrame(InputFrame(s, kSeedA).data(), s.width, s.height));
  FramePtr b(peer::MakeGbrpFrame(InputFrame(s, kSeedB).data(), s.width, s.height));
  FramePtr out(av_frame_alloc());
  auto graph = std::make_unique<Graph>(Graph::Kind::kXfade, transition, s.width, s.height, kProgress);
  if (!a || !b || !out || !graph->ok()) {
    state.SkipWithError(graph->ok() ? "frame allocation failed" : graph->error().c_str());
    return;
  }
  for (auto _ : state) {
    if (graph->exhausted()) {
      state.PauseTiming();
      graph = std::make_unique<Graph>(Graph::Kind::kXfade, transition, s.width, s.height, kProgress);
      state.ResumeTiming();
    }
    if (!graph->Xfade(a.get(), b.get(), out.get())) {
      state.SkipWithError(graph->error().c_str());
      break;
    }
    // Handing the output back to the filter's pool is part of its cycle.
    av_frame_unref(out.get());
  }
  SetFrameCounters(state, s, 3);
}

void RunFade(benchmark::State& state, const std::string& type, FrameSize s) {
  FramePtr src(peer::MakeGbrpFrame(InputFrame(s, kSeedA).data(), s.width, s.height));
  FramePtr work(peer::MakeGbrpFrame(InputFrame(s, kSeedA).data(), s.width, s.height));
  auto graph = std::make_unique<Graph>(Graph::Kind::kFade, type, s.width, s.height, kProgress);
  if (!src || !work || !graph->ok()) {
    state.SkipWithError(graph->ok() ? "frame allocation failed" : graph->error().c_str());
    return;
  }
  for (auto _ : state) {
    // fade works in place: give it a fresh copy of A each frame, untimed,
    // as a decoder would hand it a new frame.
    state.PauseTiming();
    if (graph->exhausted()) {
      graph = std::make_unique<Graph>(Graph::Kind::kFade, type, s.width, s.height, kProgress);
    }
    if (!av_frame_is_writable(work.get())) av_frame_make_writable(work.get());
    av_frame_copy(work.get(), src.get());
    state.ResumeTiming();
    if (!graph->Fade(work.get())) {
      state.SkipWithError(graph->error().c_str());
      break;
    }
  }
  SetFrameCounters(state, s, 2);
}

std::vector<std::string> PeerNames() {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const FrameCase& c : FrameCases()) {
    if (!c.peer.empty() && seen.insert(c.peer).second) names.push_back(c.peer);
  }
  return names;
}

// Pictures that make direction and shape plain: A warm with dark grid
// lines, B cool with light ones, each with a white block in its top left
// corner on screen. Rows are stored bottom first, as everywhere here.
std::vector<std::uint8_t> DumpPicture(FrameSize s, bool isB) {
  std::vector<std::uint8_t> f(static_cast<std::size_t>(s.width) * s.height * 3);
  for (int row = 0; row < s.height; ++row) {
    const int y = s.height - 1 - row;  // from the top on screen
    for (int x = 0; x < s.width; ++x) {
      std::uint8_t* p = &f[(static_cast<std::size_t>(row) * s.width + x) * 3];
      const bool grid = x % 40 == 0 || y % 40 == 0;
      const bool marker = x < s.width / 8 && y < s.height / 8;
      int r, g, b;
      if (!isB) {
        r = 230; g = 90 + 120 * x / s.width; b = 30;
        if (grid) r = g = b = 60;
      } else {
        r = 20; g = 60 + 140 * y / s.height; b = 220;
        if (grid) r = g = b = 200;
      }
      if (marker) r = g = b = 255;
      p[0] = static_cast<std::uint8_t>(b);
      p[1] = static_cast<std::uint8_t>(g);
      p[2] = static_cast<std::uint8_t>(r);
    }
  }
  return f;
}

bool WritePpm(const std::string& path, const std::uint8_t* bgr, FrameSize s) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", s.width, s.height);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(s.width) * 3);
  bool ok = true;
  for (int y = 0; y < s.height && ok; ++y) {
    const std::uint8_t* src = bgr + static_cast<std::size_t>(s.height - 1 - y) * s.width * 3;
    for (int x = 0; x < s.width; ++x) {
      line[3 * x] = src[3 * x + 2];
      line[3 * x + 1] = src[3 * x + 1];
      line[3 * x + 2] = src[3 * x];
    }
    ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  }
  return std::fclose(f) == 0 && ok;
}

}  // namespace

void RegisterPeers() {
  for (const std::string& name : PeerNames()) {
    const PeerFilter peerFilter = FilterOf(name);
    for (FrameSize s : kSizes) {
      const std::string bench = "FFmpeg/" + name + "/" + SizeName(s);
      benchmark::RegisterBenchmark(bench.c_str(), [peerFilter, s](benchmark::State& state) {
        if (peerFilter.kind == Graph::Kind::kXfade) {
          RunXfade(state, peerFilter.filter, s);
        } else {
          RunFade(state, peerFilter.filter, s);
        }
      })->Unit(benchmark::kMillisecond);
    }
  }
}

bool DumpPeerFrames(const std::string& dir, FrameSize s) {
  const auto a = DumpPicture(s, false);
  const auto b = DumpPicture(s, true);
  bool ok = WritePpm(dir + "/input_A.ppm", a.data(), s) && WritePpm(dir + "/input_B.ppm", b.data(), s);
  std::vector<std::uint8_t> out(a.size());
  std::FILE* pairs = std::fopen((dir + "/pairs.txt").c_str(), "w");
  if (pairs == nullptr) return false;
  for (const FrameCase& c : FrameCases()) {
    if (c.peer.empty()) continue;
    c.run(a.data(), b.data(), out.data(), s);
    ok = WritePpm(dir + "/ours_" + c.family + "_" + c.name + ".ppm", out.data(), s) && ok;
    std::fprintf(pairs, "%s %s %s\n", c.family.c_str(), c.name.c_str(), c.peer.c_str());
  }
  ok = std::fclose(pairs) == 0 && ok;
  FramePtr fa(peer::MakeGbrpFrame(a.data(), s.width, s.height));
  FramePtr fb(peer::MakeGbrpFrame(b.data(), s.width, s.height));
  FramePtr fout(av_frame_alloc());
  for (const std::string& name : PeerNames()) {
    const PeerFilter peerFilter = FilterOf(name);
    Graph graph(peerFilter.kind, peerFilter.filter, s.width, s.height, kProgress);
    bool done = false;
    if (peerFilter.kind == Graph::Kind::kXfade) {
      done = graph.Xfade(fa.get(), fb.get(), fout.get());
    } else {
      av_frame_unref(fout.get());
      done = av_frame_ref(fout.get(), fa.get()) >= 0 && av_frame_make_writable(fout.get()) >= 0 &&
             graph.Fade(fout.get());
    }
    if (!done) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), graph.error().c_str());
      ok = false;
      continue;
    }
    peer::GbrpToBgr(fout.get(), out.data());
    av_frame_unref(fout.get());
    ok = WritePpm(dir + "/peer_" + name + ".ppm", out.data(), s) && ok;
  }
  return ok;
}

}  // namespace dravik::bench::suite
