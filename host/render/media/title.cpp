/*
 * Draws titles over frames, with libavfilter's drawtext or by hand from a small bitmap face.
 * Create has BuildFilter make a graph with one drawtext per item; if that fails, it frees the
 * graph and keeps the items instead. Apply picks its path by whether the graph exists: the frame
 * goes through source and sink, or DrawSimpleText paints on it. Painting by hand runs through
 * LayOut, which visits the pixels of each text's box and looks up letters with FindGlyph. The
 * graph is set up for one pixel format and size, which the frames given to Apply have to match.
 */
#include "media/title.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdint>

namespace dravik::render {

namespace {

struct Glyph {
  char c;
  // 0x11 is 10001 in binary: ink in the first and last of the five columns.
  unsigned char rows[7];  // top to bottom, bit 4 the leftmost column
};
// A plain 5 x 7 face for when FFmpeg cannot draw text; lower case is drawn
// as upper case.
constexpr Glyph kGlyphs[] = {
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
};

// Null for a character outside the table; LayOut then leaves its cell blank but still draws the
// box behind it.
const Glyph* FindGlyph(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return &g;
  return nullptr;
}

// Calls plot(x, y, ink) for every pixel of the text's box, top-down
// coordinates; ink is true on the letters.
template <class Plot>
void LayOut(const TextItem& t, Plot plot) {
  // Size 32 gives scale 3 and a margin of 6: five characters take 5 * 6 * 3 = 90 pixels across and
  // 21 down, in a box of 102 x 33. Sizes below 18 all draw at scale 1.
  const int scale = std::max(1, t.size / 9);
  const int pad = scale * 2;
  // Cells are counted in bytes, so a character of several UTF-8 bytes takes as many blank cells.
  const int cols = static_cast<int>(t.text.size()) * 6 * scale;
  for (int y = -pad; y < 7 * scale + pad; ++y) {
    for (int x = -pad; x < cols + pad; ++x) {
      bool ink = false;
      if (x >= 0 && y >= 0 && x < cols && y < 7 * scale) {
        // A cell is six columns wide, five for the letter and one as a gap. At scale 3, x = 40
        // falls in character 2, column 1, which is bit 3 of the row.
        const int index = x / (6 * scale), gx = (x / scale) % 6, gy = y / scale;
        const Glyph* g = FindGlyph(t.text[static_cast<std::size_t>(index)]);
        ink = g && gx < 5 && (g->rows[gy] >> (4 - gx) & 1);
      }
      plot(t.x + x, t.y + y, ink);
    }
  }
}

}  // namespace

void DrawSimpleText(AVFrame* f, const std::vector<TextItem>& items) {
  const auto fmt = static_cast<AVPixelFormat>(f->format);
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
  const bool rgb = d->flags & AV_PIX_FMT_FLAG_RGB;
  // Bytes from one pixel to the next: 3 for RGB24, 4 for RGBA.
  const int bytes = rgb ? d->comp[0].step : 1;
  for (const TextItem& t : items) {
    LayOut(t, [&](int x, int y, bool ink) {
      // Texts may hang over the frame's edge; pixels outside are skipped, since writing them would
      // leave the planes.
      if (x < 0 || y < 0 || x >= f->width || y >= f->height) return;
      if (rgb) {
        std::uint8_t* p = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0] + x * bytes;
        // The box keeps two fifths of the picture, matching the 0.6 black box of the drawtext
        // path: 200 becomes 80. Letters are full white.
        for (int c = 0; c < 3; ++c) p[c] = ink ? 255 : static_cast<std::uint8_t>(p[c] * 2 / 5);
        return;
      }
      // Limited-range luma is darkened around its black level of 16, so 235 becomes 16 + 87 = 103.
      // Chroma at 128 is neutral, which takes the colour out of box and letters. With subsampled
      // chroma, neighbouring pixels write the same sample again.
      std::uint8_t* luma = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0] + x;
      *luma = ink ? 235 : static_cast<std::uint8_t>(16 + (*luma - 16) * 2 / 5);
      const int cx = x >> d->log2_chroma_w, cy = y >> d->log2_chroma_h;
      for (int plane = 1; plane <= 2; ++plane)
        f->data[plane][static_cast<std::ptrdiff_t>(cy) * f->linesize[plane] + cx] = 128;
    });
  }
}

struct TextOverlay::Impl {
  std::vector<TextItem> simple;  // drawn by hand when the filter is missing
  AVFilterGraph* graph = nullptr;
  // Both filter contexts belong to the graph and go when it is freed.
  AVFilterContext* src = nullptr;
  AVFilterContext* sink = nullptr;
  std::int64_t pts = 0;
  ~Impl() { avfilter_graph_free(&graph); }
};

// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it.
TextOverlay::~TextOverlay() = default;

std::string EscapeDrawtext(const std::string& text) {
  // Two levels: the drawtext option value, then the filter-graph text.
  std::string level1;
  for (char c : text) {
    // A colon becomes \: here and \\: after the second pass; a quote ends as \\\'. The second pass
    // has to come last, as it also escapes the backslashes added here.
    if (c == '\\' || c == '\'' || c == ':') level1 += '\\';
    level1 += c;
  }
  std::string level2;
  for (char c : level1) {
    if (c == '\\' || c == '\'' || c == '[' || c == ']' || c == ',' || c == ';') level2 += '\\';
    level2 += c;
  }
  return level2;
}

// A filter that cannot be set up is no failure for the caller: the overlay is returned all the
// same, though `error` may then hold the reason.
std::unique_ptr<TextOverlay> TextOverlay::Create(int pixelFormat, int width, int height,
                                                 const std::vector<TextItem>& items,
                                                 std::string* error) {
  QuietLibraryLog();
  std::unique_ptr<TextOverlay> o(new TextOverlay);
  o->m_impl = std::make_unique<Impl>();
  Impl& m = *o->m_impl;
  if (!BuildFilter(&m, pixelFormat, width, height, items, error)) {
    // No drawtext (FFmpeg without freetype) or no font: draw plain letters.
    avfilter_graph_free(&m.graph);
    // avfilter_graph_free has set the graph to null, which is what sends Apply to the built-in
    // face.
    m.simple = items;
  }
  return o;
}

bool TextOverlay::BuildFilter(Impl* impl, int pixelFormat, int width, int height,
                              const std::vector<TextItem>& items, std::string* error) {
  Impl& m = *impl;
  if (!avfilter_get_by_name("drawtext")) {
    *error = "this FFmpeg has no drawtext filter";
    return false;
  }
  m.graph = avfilter_graph_alloc();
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
    return false;
  }
  std::string chain;
  for (const TextItem& t : items) {
    if (!chain.empty()) chain += ",";
    // expansion=none keeps a percent sign in the text literal. The box border grows with the
    // letters: 8 pixels at size 32.
    chain += "drawtext=font=Sans:expansion=none:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=" +
             std::to_string(t.size / 4) + ":fontsize=" + std::to_string(t.size) +
             ":x=" + std::to_string(t.x) + ":y=" + std::to_string(t.y) +
             ":text=" + EscapeDrawtext(t.text);
  }
  // Without items the null filter passes frames through, as the graph needs at least one filter in
  // the chain.
  if (chain.empty()) chain = "null";
  char fmtName[64];
  std::snprintf(fmtName, sizeof fmtName, ",format=%s",
                av_get_pix_fmt_name(static_cast<AVPixelFormat>(pixelFormat)));
  // Turns the result back into the input's format, so that whatever drawtext worked in, the caller
  // gets frames of the kind it gave.
  chain += fmtName;
  AVFilterInOut* outputs = avfilter_inout_alloc();
  AVFilterInOut* inputs = avfilter_inout_alloc();
  // The names are seen from the graph's side: the source's open output, "in", feeds the chain, and
  // the chain's end goes to the sink's open input, "out".
  outputs->name = av_strdup("in");
  outputs->filter_ctx = m.src;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = m.sink;
  r = avfilter_graph_parse_ptr(m.graph, chain.c_str(), &inputs, &outputs, nullptr);
  // The parser may leave entries in both lists, so they are freed on success and failure alike.
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  if (r >= 0) r = avfilter_graph_config(m.graph, nullptr);
  if (r < 0) {
    *error = "cannot set up the title filter: " + AvError(r);
    return false;
  }
  return true;
}

FramePtr TextOverlay::Apply(FramePtr frame, std::string* error) {
  Impl& m = *m_impl;
  if (!m.graph) {
    // Copies the picture first if its buffer is shared, so other holders of the same buffer do not
    // get the title.
    if (av_frame_make_writable(frame.get()) < 0) throw std::bad_alloc();
    DrawSimpleText(frame.get(), m.simple);
    return frame;
  }
  // The graph counts frames in its own time base, replacing the frame's timestamp; a caller that
  // needs the old one has to set it again.
  frame->pts = m.pts++;
  // With KEEP_REF the graph takes its own reference, and `frame` releases its one on return.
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
