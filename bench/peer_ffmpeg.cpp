/*
 * Runs FFmpeg's xfade and fade filters on single frames so that they can be timed as peers. Packed
 * BGR pictures stored bottom row first are turned into top-down planar frames, and GBRP results
 * can be turned back. A Graph is wired once in its constructor, and an xfade graph also consumes a
 * first frame pair there; after that each call stamps its input, pushes it and pulls one result.
 * Stamps only move forward, so they set the position within the transition. Failures are not
 * thrown but return false and leave a text in error_.
 */
#include "peer_ffmpeg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/pixfmt.h>
}

namespace dravik::bench::peer {

namespace {

// gbrp keeps its planes in the order green, blue, red.
constexpr int kPlaneOfByte[3] = {1, 0, 2};  // packed byte 0 blue, 1 green, 2 red

// av_strerror fills the buffer with a generic text even for codes it does not know, so its result
// needs no check.
std::string ErrorText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

}  // namespace

// Returns a frame the caller owns and releases with FreeFrame, or null if an allocation fails.
AVFrame* MakeGbrpFrame(const std::uint8_t* bgr, int width, int height) {
  AVFrame* f = av_frame_alloc();
  if (f == nullptr) return nullptr;
  f->format = AV_PIX_FMT_GBRP;
  f->width = width;
  f->height = height;
  // Format and size must be set before this call, which derives the plane layout from them; 0 lets
  // FFmpeg choose the alignment.
  if (av_frame_get_buffer(f, 0) < 0) {
    av_frame_free(&f);
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    // Flips the picture: with 1080 rows, y = 0 reads source row 1079.
    const std::uint8_t* src = bgr + static_cast<std::size_t>(height - 1 - y) * width * 3;
    for (int c = 0; c < 3; ++c) {
      // Rows are stepped by linesize, which may exceed the width because of padding.
      std::uint8_t* dst = f->data[kPlaneOfByte[c]] + static_cast<std::ptrdiff_t>(y) * f->linesize[kPlaneOfByte[c]];
      for (int x = 0; x < width; ++x) dst[x] = src[3 * x + c];
    }
  }
  return f;
}

// The inverse of MakeGbrpFrame. The frame must be GBRP, and bgr must hold width * height * 3
// bytes, with no padding between rows.
void GbrpToBgr(const AVFrame* f, std::uint8_t* bgr) {
  for (int y = 0; y < f->height; ++y) {
    std::uint8_t* dst = bgr + static_cast<std::size_t>(f->height - 1 - y) * f->width * 3;
    for (int c = 0; c < 3; ++c) {
      const std::uint8_t* src =
          f->data[kPlaneOfByte[c]] + static_cast<std::ptrdiff_t>(y) * f->linesize[kPlaneOfByte[c]];
      for (int x = 0; x < f->width; ++x) dst[3 * x + c] = src[x];
    }
  }
}

AVFrame* MakeYuv420pFrame(const std::uint8_t* bgr, int width, int height) {
  AVFrame* f = av_frame_alloc();
  if (f == nullptr) return nullptr;
  f->format = AV_PIX_FMT_YUV420P;
  f->width = width;
  f->height = height;
  // Tags the frame as limited range BT.601, matching the coefficients used below.
  f->color_range = AVCOL_RANGE_MPEG;
  f->colorspace = AVCOL_SPC_BT470BG;
  if (av_frame_get_buffer(f, 0) < 0) {
    av_frame_free(&f);
    return nullptr;
  }
  auto pixel = [&](int x, int y, int c) {
    return static_cast<double>(bgr[(static_cast<std::size_t>(height - 1 - y) * width + x) * 3 + c]);
  };
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
    for (int x = 0; x < width; ++x) {
      // White gives 16 + 0.859 * 255 = 235 and black 16, so luma stays in the limited range
      // without clamping.
      const double v = 16 + 0.257 * pixel(x, y, 2) + 0.504 * pixel(x, y, 1) + 0.098 * pixel(x, y, 0);
      row[x] = static_cast<std::uint8_t>(std::lround(v));
    }
  }
  // Chroma sizes round up, so an odd width of 5 has 3 chroma columns.
  for (int y = 0; y < (height + 1) / 2; ++y) {
    std::uint8_t* u = f->data[1] + static_cast<std::ptrdiff_t>(y) * f->linesize[1];
    std::uint8_t* v = f->data[2] + static_cast<std::ptrdiff_t>(y) * f->linesize[2];
    for (int x = 0; x < (width + 1) / 2; ++x) {
      // Takes one pixel of each 2 x 2 block instead of averaging: chroma column 2 comes from
      // picture column 4.
      const int px = std::min(2 * x, width - 1), py = std::min(2 * y, height - 1);
      const double r = pixel(px, py, 2), g = pixel(px, py, 1), b = pixel(px, py, 0);
      // Both chroma values run from 16 to 240, because 0.439 * 255 is about 112 on either side of
      // 128.
      u[x] = static_cast<std::uint8_t>(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
      v[x] = static_cast<std::uint8_t>(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
    }
  }
  return f;
}

// Clears only its own copy of the pointer, so the caller's must not be used afterwards.
void FreeFrame(AVFrame* frame) { av_frame_free(&frame); }

Graph::Graph(Kind kind, std::string filter, Format format, int threads, int width, int height,
             float progress, AVFrame* a, AVFrame* b) {
  // The start stamp sits at `progress` of the transition; each frame after
  // it moves on by 1 ms of 60 s, too little to change the work per frame.
  first_pts_ = static_cast<std::int64_t>(std::lround(static_cast<double>(progress) * kDurationMs));
  next_pts_ = first_pts_;
  // Only xfade is primed, since fade is given an absolute start time of 0 and its stamps need no
  // reference frame.
  if (Build(kind, filter, format, threads, width, height) && kind == Kind::kXfade) Prime(a, b);
}

// Frees the filter contexts along with the graph, including those of a partly built one, so src_
// and sink_ need no release of their own.
Graph::~Graph() { avfilter_graph_free(&graph_); }

// Returns false so that callers can fail in one statement. FFmpeg codes are negative; a code of 0
// adds no error text.
bool Graph::Fail(const std::string& what, int code) {
  error_ = what + (code < 0 ? ": " + ErrorText(code) : std::string());
  return false;
}

bool Graph::Build(Kind kind, const std::string& filter, Format format, int threads, int width,
                  int height) {
  graph_ = avfilter_graph_alloc();
  if (graph_ == nullptr) return Fail("avfilter_graph_alloc", AVERROR(ENOMEM));
  // Has to be set before the first filter is added to the graph.
  graph_->nb_threads = threads;
  // A format the filter cannot take must fail here rather than bring in a
  // converter whose time would count as the peer's.
  avfilter_graph_set_auto_convert(graph_, AVFILTER_AUTO_CONVERT_NONE);

  const AVPixelFormat pixFmt = format == Format::kGbrp ? AV_PIX_FMT_GBRP : AV_PIX_FMT_YUV420P;
  // The 1/1000 time base makes every stamp a count of milliseconds.
  const std::string srcArgs = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                              ":pix_fmt=" + std::to_string(pixFmt) +
                              ":time_base=1/1000:pixel_aspect=1/1:frame_rate=25/1";
  const int inputs = kind == Kind::kXfade ? 2 : 1;
  for (int i = 0; i < inputs; ++i) {
    const std::string name = "in" + std::to_string(i);
    int rc = avfilter_graph_create_filter(&src_[i], avfilter_get_by_name("buffer"), name.c_str(),
                                          srcArgs.c_str(), nullptr, graph_);
    if (rc < 0) return Fail("buffer source", rc);
  }

  const double seconds = static_cast<double>(kDurationMs) / 1000.0;
  AVFilterContext* effect = nullptr;
  std::string args;
  const char* name = nullptr;
  if (kind == Kind::kXfade) {
    name = "xfade";
    args = "transition=" + filter + ":duration=" + std::to_string(seconds) + ":offset=0";
  } else {
    name = "fade";
    args = "type=" + filter + ":start_time=0:duration=" + std::to_string(seconds) + ":color=black";
  }
  int rc = avfilter_graph_create_filter(&effect, avfilter_get_by_name(name), name, args.c_str(),
                                        nullptr, graph_);
  if (rc < 0) return Fail(std::string(name) + " " + args, rc);

  rc = avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr,
                                    nullptr, graph_);
  if (rc < 0) return Fail("buffersink", rc);
  // Pins the output to the input's format, so the filter has to work in that format itself. The
  // list ends at AV_PIX_FMT_NONE.
  const enum AVPixelFormat formats[] = {pixFmt, AV_PIX_FMT_NONE};
  rc = av_opt_set_int_list(sink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
  if (rc < 0) return Fail("buffersink formats", rc);

  for (int i = 0; i < inputs; ++i) {
    // Input 0 is the outgoing picture and input 1 the incoming one.
    rc = avfilter_link(src_[i], 0, effect, static_cast<unsigned>(i));
    if (rc < 0) return Fail("link input", rc);
  }
  rc = avfilter_link(effect, 0, sink_, 0);
  if (rc < 0) return Fail("link output", rc);
  // Formats are negotiated here, so all links must exist before it and no frame may be pushed
  // until it succeeds.
  rc = avfilter_graph_config(graph_, nullptr);
  if (rc < 0) {
    return Fail("avfilter_graph_config (" + std::string(name) + " on " + av_get_pix_fmt_name(pixFmt) + ")",
                rc);
  }
  return true;
}

bool Graph::Prime(AVFrame* a, AVFrame* b) {
  if (a == nullptr || b == nullptr) return Fail("xfade needs its frames to start", 0);
  // xfade measures its transition from the first frame's stamp, which
  // must therefore be 0 for the later stamps to mean what they say.
  AVFrame* out = av_frame_alloc();
  if (out == nullptr) return Fail("av_frame_alloc", AVERROR(ENOMEM));
  a->pts = b->pts = 0;
  // KEEP_REF leaves both frames with the caller, who can pass them again to Xfade.
  int rc = av_buffersrc_add_frame_flags(src_[0], a, AV_BUFFERSRC_FLAG_KEEP_REF);
  if (rc >= 0) rc = av_buffersrc_add_frame_flags(src_[1], b, AV_BUFFERSRC_FLAG_KEEP_REF);
  if (rc >= 0) rc = av_buffersink_get_frame(sink_, out);
  av_frame_free(&out);
  if (rc < 0) return Fail("xfade first frame", rc);
  // At progress 0 the priming pair has already used stamp 0, so timing begins at 1 to keep the
  // stamps rising.
  if (first_pts_ == 0) ++next_pts_;
  primed_ = true;
  return true;
}

// A 60 s graph started at 18000 has 42000 stamps left before the transition is over.
std::int64_t Graph::NextPts() { return next_pts_++; }

bool Graph::Xfade(AVFrame* a, AVFrame* b, AVFrame* out) {
  if (!ok()) return false;
  if (!primed_) return Fail("xfade graph built without its first frame", 0);
  // The shared stamp makes xfade pair the two frames.
  a->pts = b->pts = NextPts();
  int rc = av_buffersrc_add_frame_flags(src_[0], a, AV_BUFFERSRC_FLAG_KEEP_REF);
  if (rc < 0) return Fail("push A", rc);
  rc = av_buffersrc_add_frame_flags(src_[1], b, AV_BUFFERSRC_FLAG_KEEP_REF);
  if (rc < 0) return Fail("push B", rc);
  // The result is a reference held by out, which the caller has to release.
  rc = av_buffersink_get_frame(sink_, out);
  if (rc < 0) return Fail("pull xfade", rc);
  return true;
}

bool Graph::Fade(AVFrame* inout) {
  if (!ok()) return false;
  inout->pts = NextPts();
  // Without KEEP_REF the graph takes the only reference, so the frame stays
  // writable and fade changes it in place instead of copying it first.
  int rc = av_buffersrc_add_frame_flags(src_[0], inout, 0);
  if (rc < 0) return Fail("push", rc);
  // The push emptied inout, and this refills it with the result. A further call on the same frame
  // fades the already faded picture, and a failed pull leaves it without one.
  rc = av_buffersink_get_frame(sink_, inout);
  if (rc < 0) return Fail("pull fade", rc);
  return true;
}

}  // namespace dravik::bench::peer
