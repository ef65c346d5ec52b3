/*
 * Sends decoded frames through a libavfilter graph of buffer, bwdif and buffersink. Push builds
 * the graph from the first frame it gets, whose size, format and time base the source needs, and
 * Pull takes finished frames out. When the size or format changes, or the clip ends, Drain empties
 * the running graph into m_ready and frees it, so frames still inside the filter are not lost.
 */
#include "media/deinterlace.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include "media/media_ffmpeg.h"

namespace dravik::render {

Deinterlacer::~Deinterlacer() { Free(); }

// The graph owns both filter contexts, so their pointers die with it; a null m_graph tells the
// other methods that no filter is running.
void Deinterlacer::Free() {
  avfilter_graph_free(&m_graph);
  m_source = m_sink = nullptr;
}

bool Deinterlacer::Build(const AVFrame* f, AVRational timeBase, std::string* error) {
  Free();
  m_graph = avfilter_graph_alloc();
  if (!m_graph) throw std::bad_alloc();
  // The decoders take the threads; one frame at a time here.
  m_graph->nb_threads = 1;
  const AVRational sar = f->sample_aspect_ratio.num > 0 ? f->sample_aspect_ratio : AVRational{1, 1};
  const std::string source = "video_size=" + std::to_string(f->width) + "x" + std::to_string(f->height) +
                             ":pix_fmt=" + std::to_string(f->format) + ":time_base=" +
                             std::to_string(timeBase.num) + "/" + std::to_string(timeBase.den) +
                             ":pixel_aspect=" + std::to_string(sar.num) + "/" + std::to_string(sar.den);
  int r = avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "in", source.c_str(),
                                       nullptr, m_graph);
  AVFilterContext* bwdif = nullptr;
  // r keeps the first failure: the later steps are skipped, and the branch below reports it and
  // frees the half-built graph.
  if (r >= 0)
    r = avfilter_graph_create_filter(&bwdif, avfilter_get_by_name("bwdif"), "deinterlace",
                                     m_all ? "mode=send_frame:parity=auto:deint=all"
                                           : "mode=send_frame:parity=auto:deint=interlaced",
                                     nullptr, m_graph);
  if (r >= 0)
    r = avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     m_graph);
  if (r >= 0) r = avfilter_link(m_source, 0, bwdif, 0);
  if (r >= 0) r = avfilter_link(bwdif, 0, m_sink, 0);
  if (r >= 0) r = avfilter_graph_config(m_graph, nullptr);
  if (r < 0) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(f->format));
    *error = std::string("cannot deinterlace pictures of ") + (name ? name : "this format") + ": " +
             AvError(r) + " (--deinterlace off keeps them as they are)";
    Free();
    return false;
  }
  m_width = f->width;
  m_height = f->height;
  m_format = f->format;
  return true;
}

bool Deinterlacer::Drain(std::string* error) {
  if (!m_graph) return true;
  // A null frame marks the end of input, which makes bwdif release the frame it holds back while
  // waiting for a successor. The loop stops on any error code; only AVERROR_EOF means that
  // everything came out.
  int r = av_buffersrc_add_frame(m_source, nullptr);
  while (r >= 0) {
    FramePtr f = AllocFrame();
    r = av_buffersink_get_frame(m_sink, f.get());
    if (r >= 0) m_ready.push_back(std::move(f));
  }
  if (r != AVERROR_EOF) {
    *error = "cannot deinterlace: " + AvError(r);
    return false;
  }
  Free();
  return true;
}

bool Deinterlacer::Push(const AVFrame* frame, AVRational timeBase, std::string* error) {
  if (!frame) {
    m_ended = true;
    return Drain(error);
  }
  if (m_graph && (frame->width != m_width || frame->height != m_height || frame->format != m_format) &&
      !Drain(error))
    return false;
  // Also reached after the Drain above, which leaves m_graph null, so the new size or format gets
  // its own graph.
  if (!m_graph && !Build(frame, timeBase, error)) return false;
  // The filter takes a reference; the caller keeps its frame.
  const int r = av_buffersrc_write_frame(m_source, frame);
  if (r < 0) {
    *error = "cannot deinterlace: " + AvError(r);
    return false;
  }
  return true;
}

int Deinterlacer::Pull(FramePtr* out, std::string* error) {
  // Frames from a drained graph are older than those in the current one, so they go first to keep
  // the clip's order.
  if (!m_ready.empty()) {
    *out = std::move(m_ready.front());
    m_ready.pop_front();
    return 1;
  }
  // Without a graph, either no frame has come yet (0) or the end has been drained (-1).
  if (!m_graph) return m_ended ? -1 : 0;
  FramePtr f = AllocFrame();
  const int r = av_buffersink_get_frame(m_sink, f.get());
  if (r >= 0) {
    *out = std::move(f);
    return 1;
  }
  if (r == AVERROR(EAGAIN)) return 0;
  if (r == AVERROR_EOF) return -1;
  *error = "cannot deinterlace: " + AvError(r);
  return -2;
}

}  // namespace dravik::render
