/*
 * Draws a fixed list of texts over video frames through a libavfilter graph: a buffer source, one
 * drawtext per text, and a buffer sink. Create builds and configures the graph once for one pixel
 * format and size; Apply then pushes each frame in and pulls the drawn one out. The graph and its
 * running timestamp are shared by all Apply calls on an overlay, so those calls must not overlap.
 */
#include "title.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <cstdio>

namespace dravik::render {

struct TextOverlay::Impl {
  AVFilterGraph* graph = nullptr;
  AVFilterContext* src = nullptr;
  AVFilterContext* sink = nullptr;
  std::int64_t pts = 0;
  // Freeing the graph also frees the filters in it, so src and sink are borrowed pointers and must
  // not be freed on their own.
  ~Impl() { avfilter_graph_free(&graph); }
};

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
TextOverlay::~TextOverlay() = default;

std::string EscapeDrawtext(const std::string& text) {
  // Two levels: the drawtext option value, then the filter-graph text.
  std::string level1;
  for (char c : text) {
    if (c == '\\' || c == '\'' || c == ':') level1 += '\\';
    level1 += c;
  }
  // The graph parser strips this outer level first, then drawtext's option parser strips the inner
  // one. So a:b becomes a\:b and then a\\:b, while a comma passes the first loop untouched and
  // gains its single backslash here.
  std::string level2;
  for (char c : level1) {
    if (c == '\\' || c == '\'' || c == '[' || c == ']' || c == ',' || c == ';') level2 += '\\';
    level2 += c;
  }
  return level2;
}

std::unique_ptr<TextOverlay> TextOverlay::Create(int pixelFormat, int width, int height,
                                                 const std::vector<TextItem>& items,
                                                 std::string* error) {
  QuietLibraryLog();
  if (!avfilter_get_by_name("drawtext")) {
    *error = "this FFmpeg has no drawtext filter";
    return nullptr;
  }
  std::unique_ptr<TextOverlay> o(new TextOverlay);
  o->m_impl = std::make_unique<Impl>();
  Impl& m = *o->m_impl;
  m.graph = avfilter_graph_alloc();
  // libavfilter wants the thread count set before any filter is added to the graph.
  m.graph->nb_threads = 1;
  char args[256];
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1",
                width, height, pixelFormat);
  int r = avfilter_graph_create_filter(&m.src, avfilter_get_by_name("buffer"), "in", args, nullptr,
                                       m.graph);
  if (r >= 0)
    r = avfilter_graph_create_filter(&m.sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                     nullptr, m.graph);
  if (r < 0) {
    *error = "cannot set up the title filter";
    // Returning destroys o, whose Impl frees the half-built graph.
    return nullptr;
  }
  std::string chain;
  // The filters run in list order, so a later text is drawn over an earlier one where they
  // overlap. A size of 32 gives a box border of 8.
  for (const TextItem& t : items) {
    if (!chain.empty()) chain += ",";
    chain += "drawtext=font=Sans:expansion=none:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=" +
             std::to_string(t.size / 4) + ":fontsize=" + std::to_string(t.size) +
             ":x=" + std::to_string(t.x) + ":y=" + std::to_string(t.y) +
             ":text=" + EscapeDrawtext(t.text);
  }
  // With no items the null filter passes frames through, so the parser still gets a valid chain.
  if (chain.empty()) chain = "null";
  char fmtName[64];
  // Ending in the input's pixel format makes the graph convert back if drawtext worked in another.
  std::snprintf(fmtName, sizeof fmtName, ",format=%s",
                av_get_pix_fmt_name(static_cast<AVPixelFormat>(pixelFormat)));
  chain += fmtName;
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  // The lists are named from outside the parsed chain: outputs holds the source that feeds its
  // open input, inputs the sink that takes its open output. The names are heap copies because
  // avfilter_inout_free frees them.
  outputs->name = av_strdup("in");
  outputs->filter_ctx = m.src;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = m.sink;
  r = avfilter_graph_parse_ptr(m.graph, chain.c_str(), &inputs, &outputs, nullptr);
  // Parsing may leave entries in either list, on failure too, so both are freed before r is
  // checked.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (r >= 0) r = avfilter_graph_config(m.graph, nullptr);
  if (r < 0) {
    *error = "cannot set up the title filter: " + AvError(r);
    return nullptr;
  }
  return o;
}

FramePtr TextOverlay::Apply(FramePtr frame, std::string* error) {
  Impl& m = *m_impl;
  // The caller's timestamp is overwritten with a running count, which keeps the times rising by
  // one per frame.
  frame->pts = m.pts++;
  // KEEP_REF makes the graph take its own reference, so `frame` still owns and releases the
  // caller's one.
  int r = av_buffersrc_add_frame_flags(m.src, frame.get(), AV_BUFFERSRC_FLAG_KEEP_REF);
  if (r < 0) {
    *error = "cannot draw the title: " + AvError(r);
    return nullptr;
  }
  FramePtr out = AllocFrame();
  r = av_buffersink_get_frame(m.sink, out.get());
  if (r < 0) {
    *error = "cannot draw the title: " + AvError(r);
    return nullptr;
  }
  return out;
}

}  // namespace dravik::render
