// FFmpeg as the comparison peer: libavfilter graphs on planar RGB (gbrp)
// frames, or on yuv420p for the fades (the format most video is in), on
// one thread or on FFmpeg's default thread count, fed and drained frame by
// frame in this process.
//
//   xfade: buffer (A) + buffer (B) -> xfade -> buffersink
//   fade:  buffer (A) -> fade -> buffersink
//
// The graphs run a transition of 60 s (xfade's longest) that starts at the
// first frame, and every frame after the first is stamped at the same point
// of it plus one millisecond per frame, so each timed frame is a transition
// frame at (nearly) the progress asked for. xfade renders its first frame
// twice over (the stamp-0 frame and the one asked for); the graph pulls it
// when it is built, so that no timed frame includes it.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
struct AVFrame;
struct AVFilterGraph;
struct AVFilterContext;
}

namespace dravik::bench::peer {

// A gbrp frame holding a packed BGR frame whose row 0 is the bottom row,
// turned so that the picture stands the same way in FFmpeg's top-down rows.
AVFrame* MakeGbrpFrame(const std::uint8_t* bgr, int width, int height);
// The same picture in yuv420p (BT.601, limited range), for the fades.
AVFrame* MakeYuv420pFrame(const std::uint8_t* bgr, int width, int height);
// The reverse, for looking at a peer's output next to ours.
void GbrpToBgr(const AVFrame* frame, std::uint8_t* bgr);
void FreeFrame(AVFrame* frame);

// One filter graph and the frame stamping that keeps it inside its
// transition. Not copyable; one per benchmark run and thread.
class Graph {
 public:
  enum class Kind { kXfade, kFade };
  enum class Format { kGbrp, kYuv420p };

  // `filter` is xfade's transition name for kXfade, "in" or "out" for kFade.
  // `progress` is the weight of clip B (xfade) or of the fade's progress
  // (fade), 0..1, in this suite's sense: 0 shows clip A. `threads` is the
  // filter graph's thread count, 0 for FFmpeg's default (one per CPU).
  // For kXfade, `a` and `b` are the frames its first frame is made of.
  Graph(Kind kind, std::string filter, Format format, int threads, int width, int height,
        float progress, AVFrame* a = nullptr, AVFrame* b = nullptr);
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  // xfade: pushes references to `a` and `b` and pulls the transition frame
  // into `out` (which the caller unreferences). Returns false on any
  // failure, with error() set, or when the graph was built without frames.
  bool Xfade(AVFrame* a, AVFrame* b, AVFrame* out);

  // fade: pushes `inout` (the graph takes its buffer; fade works in place
  // on a writable frame) and pulls the result back into `inout`.
  bool Fade(AVFrame* inout);

  // True once the stamps have run to the end of the transition; build a new
  // graph then.
  bool exhausted() const { return next_pts_ >= kDurationMs; }

  static constexpr std::int64_t kDurationMs = 60000;

 private:
  bool Build(Kind kind, const std::string& filter, Format format, int threads, int width,
             int height);
  bool Prime(AVFrame* a, AVFrame* b);
  bool Fail(const std::string& what, int code);
  std::int64_t NextPts();

  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* src_[2] = {nullptr, nullptr};
  AVFilterContext* sink_ = nullptr;
  std::int64_t first_pts_;  // stamp of the transition's start point
  std::int64_t next_pts_;
  bool primed_ = false;
  std::string error_;
};

}  // namespace dravik::bench::peer
