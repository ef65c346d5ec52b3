// The FFmpeg peers, each timed in alternation with its case within one
// run (a pair: ours, then the peer's, then the other way round, each frame
// timed on its own), so that the ratio of every pair sees the same state of
// a shared machine; and the frame dumps used to check by eye that each
// pair does the same kind of thing.
#include <cstdio>
#include <memory>
#include <set>

extern "C" {
#include <libavutil/frame.h>
}

#include "bands/bands.h"
#include "peer_ffmpeg.h"
#include "suite_support.h"

namespace dravik::bench::suite {
namespace {

using peer::Graph;

constexpr FrameSize kPeerSizes[] = {{1920, 1080}, {3840, 2160}};

// One way of running a peer: its filter, the pixel format it is fed and
// its thread count (0: FFmpeg's default).
struct PeerVariant {
  Graph::Kind kind;
  std::string filter;
  Graph::Format format;
  int threads;
};

Graph::Kind KindOf(const std::string& name) {
  return name.substr(0, name.find('.')) == "fade" ? Graph::Kind::kFade : Graph::Kind::kXfade;
}

std::string FilterOf(const std::string& name) { return name.substr(name.find('.') + 1); }

const char* FormatName(Graph::Format f) { return f == Graph::Format::kGbrp ? "gbrp" : "yuv420p"; }

// Every peer runs on gbrp, which holds our picture exactly; the fades also
// on yuv420p, the format most video comes in.
std::vector<Graph::Format> FormatsOf(const std::string& name) {
  if (KindOf(name) == Graph::Kind::kFade) return {Graph::Format::kGbrp, Graph::Format::kYuv420p};
  return {Graph::Format::kGbrp};
}

struct FrameDeleter {
  void operator()(AVFrame* f) const { peer::FreeFrame(f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

AVFrame* MakePeerFrame(Graph::Format f, const Bytes& bgr, FrameSize s) {
  return f == Graph::Format::kGbrp ? peer::MakeGbrpFrame(bgr.data(), s.width, s.height)
                                   : peer::MakeYuv420pFrame(bgr.data(), s.width, s.height);
}

// A peer ready to render frames one at a time: Prepare() does the untimed
// work before a frame, Frame() the timed frame.
class PeerRunner {
 public:
  PeerRunner(PeerVariant v, FrameSize s) : v_(std::move(v)), s_(s) {
    a_.reset(MakePeerFrame(v_.format, InputFrame(s, kSeedA), s));
    b_.reset(MakePeerFrame(v_.format, InputFrame(s, kSeedB), s));
    work_.reset(MakePeerFrame(v_.format, InputFrame(s, kSeedA), s));
    out_.reset(av_frame_alloc());
    if (!a_ || !b_ || !work_ || !out_) {
      error_ = "frame allocation failed";
      return;
    }
    NewGraph();
  }

  const std::string& error() const { return error_; }

  void Prepare() {
    if (graph_->exhausted()) NewGraph();
    if (v_.kind == Graph::Kind::kFade) {
      // fade works in place: it gets a fresh copy of A each frame, as a
      // decoder would hand it a new frame.
      if (!av_frame_is_writable(work_.get())) av_frame_make_writable(work_.get());
      av_frame_copy(work_.get(), a_.get());
    }
  }

  bool Frame() {
    if (v_.kind == Graph::Kind::kFade) return graph_->Fade(work_.get()) || Failed();
    if (!graph_->Xfade(a_.get(), b_.get(), out_.get())) return Failed();
    // Handing the output back to the filter's pool is part of its cycle.
    av_frame_unref(out_.get());
    return true;
  }

 private:
  void NewGraph() {
    graph_ = std::make_unique<Graph>(v_.kind, v_.filter, v_.format, v_.threads, s_.width, s_.height,
                                     kProgress, a_.get(), b_.get());
    if (!graph_->ok()) error_ = graph_->error();
  }
  bool Failed() {
    error_ = graph_->error();
    return false;
  }

  PeerVariant v_;
  FrameSize s_;
  FramePtr a_, b_, work_, out_;
  std::unique_ptr<Graph> graph_;
  std::string error_;
};

void RunPair(benchmark::State& state, const FrameCase& c, const PeerVariant& v, FrameSize s,
             const std::string& name, bool pool) {
  if (!MatchesReference(c, s)) {
    state.SkipWithError("fast path output differs from the plain formula");
    return;
  }
  const auto& a = InputFrame(s, kSeedA);
  const auto& b = InputFrame(s, kSeedB);
  Bytes out(a.size());
  PeerRunner peer(v, s);
  if (!peer.error().empty()) {
    state.SkipWithError(peer.error().c_str());
    return;
  }
  auto ours = [&] {
    c.run(a.data(), b.data(), out.data(), s);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
    return true;
  };
  // Ours and FFmpeg's frames do not fit the last-level cache together:
  // each side is timed warm, on its own frames.
  // Ours on one thread, or in bands on the module's pool at its default
  // thread count.
  bands::SetThreadCount(pool ? 0 : 1);
  const unsigned threads = bands::ThreadCount();
  const bool timed =
      TimePairs(state, name, ours, [&] { return peer.Frame(); }, [&] { peer.Prepare(); }, true);
  bands::SetThreadCount(1);
  if (!timed) {
    state.SkipWithError(peer.error().c_str());
    return;
  }
  if (pool) state.counters["threads"] = threads;
  SetFrameCounters(state, s, c.inputs + 1);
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

namespace {

void RegisterPairs(bool oneThread, bool allThreads, bool pool) {
  for (const FrameCase& c : FrameCases()) {
    if (c.peer.empty()) continue;
    for (Graph::Format format : FormatsOf(c.peer)) {
      for (int threads : {1, 0}) {
        if (!(threads == 1 ? oneThread : allThreads)) continue;
        const PeerVariant v{KindOf(c.peer), FilterOf(c.peer), format, threads};
        // The sizes the peer targets are set for.
        for (FrameSize s : kPeerSizes) {
          const std::string name = std::string(pool ? "PoolPair/" : "Pair/") + c.family + "/" + c.name +
                                   "/" + c.peer + "@" + FormatName(format) + "/t" +
                                   (threads == 1 ? "1" : "all") + "/" + SizeName(s);
          const FrameCase* cp = &c;
          // One iteration is a run of pairs for the pair time; every run is
          // reported, so the pairs written out are exactly those timed.
          benchmark::RegisterBenchmark(name.c_str(), [cp, v, s, name, pool](benchmark::State& st) {
            RunPair(st, *cp, v, s, name, pool);
          })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
        }
      }
    }
  }
}

}  // namespace

void RegisterPeers(bool oneThread, bool allThreads) { RegisterPairs(oneThread, allThreads, false); }

void RegisterPoolPeers() { RegisterPairs(true, true, true); }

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
    const Graph::Kind kind = KindOf(name);
    Graph graph(kind, FilterOf(name), Graph::Format::kGbrp, 1, s.width, s.height, kProgress, fa.get(),
                fb.get());
    bool done = false;
    if (kind == Graph::Kind::kXfade) {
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
