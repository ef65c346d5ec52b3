// Deinterlacing through libavfilter (bwdif, one output frame per input
// frame, so a clip keeps its rate and length): interlaced pictures scaled
// into a progressive output would comb.
#pragma once

extern "C" {
#include <libavutil/rational.h>
}

#include <deque>
#include <string>

#include "media/media_frames.h"

struct AVFilterGraph;
struct AVFilterContext;

namespace dravik::render {

class Deinterlacer {
 public:
  // `all`: every frame (--deinterlace on); else only the frames the decoder
  // marks interlaced.
  explicit Deinterlacer(bool all) : m_all(all) {}
  ~Deinterlacer();
  Deinterlacer(const Deinterlacer&) = delete;
  Deinterlacer& operator=(const Deinterlacer&) = delete;

  // Hands over a decoded frame (null: the clip ended). A frame of another
  // size or format ends the running filter and starts another.
  bool Push(const AVFrame* frame, AVRational timeBase, std::string* error);
  // 1: `out` holds a frame; 0: it needs more input; -1: it has ended; -2: an
  // error, in `error`.
  int Pull(FramePtr* out, std::string* error);

 private:
  bool Build(const AVFrame* frame, AVRational timeBase, std::string* error);
  bool Drain(std::string* error);  // the running filter's frames, into m_ready
  void Free();
  bool m_all;
  bool m_ended = false;
  AVFilterGraph* m_graph = nullptr;
  AVFilterContext* m_source = nullptr;
  AVFilterContext* m_sink = nullptr;
  int m_width = 0, m_height = 0, m_format = -1;
  std::deque<FramePtr> m_ready;  // from a filter ended early
};

}  // namespace dravik::render
