/*
 * Converts pictures between decoded formats, the encoder's format and the host's bottom-up BGR,
 * with swscale doing the scaling and colour conversion. ToBgr and ToFrame let Cut narrow the
 * source to the shown rectangle, then Scale writes the target rectangle, and the space around it
 * is made black. BgrToFrame wraps host memory as a frame for ToFrame, which in turn falls back on
 * ToBgr and BgrToFrame when its planes cannot take the rectangle. Contexts and scratch buffers are
 * kept between calls, so calls on one object must not overlap.
 */
#include "media/frame_converter.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <stdexcept>

#include "media/media_ffmpeg.h"

namespace dravik::render {

FrameConverter::FrameConverter() = default;
FrameConverter::~FrameConverter() {
  sws_freeContext(m_ctx);
  sws_freeContext(m_wideCtx);
}

namespace {
SwsContext* Prepare(SwsContext* ctx, const AVFrame* src, int w, int h, AVPixelFormat dstFmt,
                    bool dstYuv709) {
  bool srcFull = src->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat srcFmt = PlainFormat(static_cast<AVPixelFormat>(src->format), &srcFull);
  ctx = sws_getCachedContext(ctx, src->width, src->height, srcFmt, w, h, dstFmt,
                             SWS_BICUBIC, nullptr, nullptr,
                             nullptr);
  if (!ctx) throw std::runtime_error("cannot convert the picture's pixel format");
  const int* srcTable = sws_getCoefficients(IsYuv(srcFmt) ? SourceColorspace(src) : SWS_CS_DEFAULT);
  const int* dstTable = sws_getCoefficients(dstYuv709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
  // Set on each call, because a reused context still has the details of the frame before. The
  // output is limited range (the 0 after dstTable), and 1 << 16 is 1.0 in 16.16 fixed point, which
  // leaves contrast and saturation alone.
  sws_setColorspaceDetails(ctx, srcTable, srcFull ? 1 : 0, dstTable, 0, 0, 1 << 16, 1 << 16);
  return ctx;
}

// Black outside `into` in a BGR bottom-up picture.
void BlackBgrBars(std::uint8_t* dst, int width, int height, const Rect& into) {
  const std::size_t row = static_cast<std::size_t>(3) * width;
  for (int y = 0; y < height; ++y) {
    // y counts from the top of the picture, which is last in memory: with height 1080, y = 0 is
    // row 1079.
    std::uint8_t* line = dst + (height - 1 - y) * row;
    if (y < into.y || y >= into.y + into.height) {
      std::memset(line, 0, row);
      continue;
    }
    std::memset(line, 0, static_cast<std::size_t>(3) * into.x);
    const std::size_t right = static_cast<std::size_t>(3) * (into.x + into.width);
    std::memset(line + right, 0, row - right);
  }
}

}  // namespace

void FrameConverter::Scale(const AVFrame* src, std::uint8_t* const planes[4], const int strides[4],
                           int width, int height, int dstFormat, bool dstYuv709) {
  m_ctx = Prepare(m_ctx, src, width, height, static_cast<AVPixelFormat>(dstFormat), dstYuv709);
  sws_scale(m_ctx, src->data, src->linesize, 0, src->height, planes, strides);
}

const AVFrame* FrameConverter::Cut(const AVFrame* src, const Rect& shown, AVFrame* view) {
  if (shown.Empty()) return src;
  const AVPixFmtDescriptor* d = FormatDescriptor(src->format);
  // Planes can be cut only at whole chroma samples: in 4:2:0, where both shifts are 1, x = 100
  // passes, while x = 101 goes through Widen.
  const bool exact = ByElement(d, false) && shown.x % (1 << d->log2_chroma_w) == 0 &&
                     shown.y % (1 << d->log2_chroma_h) == 0;
  if (!exact) {
    std::string error;
    if (!Widen(&m_wideCtx, src, &m_wide, &error)) throw std::runtime_error(error);
    src = m_wide.get();
    d = FormatDescriptor(src->format);
  }
  *view = AVFrame{};
  // The view borrows the planes of src or m_wide and owns nothing, so it must not outlive them. It
  // needs the range and colour space because Prepare reads them from the frame it is given.
  view->format = src->format;
  view->width = shown.width;
  view->height = shown.height;
  view->color_range = src->color_range;
  view->colorspace = CodedSpace(src);
  PlanesAt(d, src->data, src->linesize, shown.x, shown.y, view->data);
  std::copy(src->linesize, src->linesize + 4, view->linesize);
  return view;
}

void FrameConverter::ToBgr(const AVFrame* src, std::uint8_t* dst, int width, int height,
                           const Framing& framing) {
  AVFrame view;
  src = Cut(src, framing.shown, &view);
  const Rect into = framing.into.Empty() ? Rect{0, 0, width, height} : framing.into;
  // The bars can go first here, since both paths below write to dst only inside the rectangle.
  if (!framing.into.Empty()) BlackBgrBars(dst, width, height, into);
  const std::size_t row = static_cast<std::size_t>(3) * width;
  std::uint8_t* const topLeft = dst + (height - 1 - into.y) * row + static_cast<std::size_t>(3) * into.x;
  if (into.width % 16 == 0) {
    // The host's rows run bottom-up: start at the last row, step backwards.
    std::uint8_t* planes[4] = {topLeft};
    int strides[4] = {-static_cast<int>(row)};
    Scale(src, planes, strides, into.width, into.height, AV_PIX_FMT_BGR24, false);
    return;
  }
  // swscale writes whole blocks of 16 pixels, past the end of a shorter
  // row; walking backwards that would overwrite rows already written, and
  // the first row would run past the buffer. Such widths go through rows
  // with room to spare.
  const std::size_t used = static_cast<std::size_t>(3) * into.width;
  // Rounded up to a multiple of 64, plus 64 to spare: 100 pixels use 300 bytes, which round to 320
  // and give a stride of 384.
  const std::size_t stride = (used + 63) / 64 * 64 + 64;
  m_scratch.resize(stride * into.height);
  std::uint8_t* planes[4] = {m_scratch.data()};
  int strides[4] = {static_cast<int>(stride)};
  Scale(src, planes, strides, into.width, into.height, AV_PIX_FMT_BGR24, false);
  for (int y = 0; y < into.height; ++y)
    std::memcpy(topLeft - y * row, m_scratch.data() + y * stride, used);
}

void FrameConverter::ToFrame(const AVFrame* src, AVFrame* dst, const Framing& framing) {
  const AVPixelFormat format = static_cast<AVPixelFormat>(dst->format);
  const bool yuv = IsYuv(format);
  AVFrame view;
  if (framing.into.Empty()) {
    src = Cut(src, framing.shown, &view);
    Scale(src, dst->data, dst->linesize, dst->width, dst->height, format, yuv);
    return;
  }
  const Rect& r = framing.into;
  const AVPixFmtDescriptor* d = FormatDescriptor(format);
  if (!ByElement(d, false) || r.x % (1 << d->log2_chroma_w) != 0 || r.y % (1 << d->log2_chroma_h) != 0) {
    // A frame whose planes cannot take a rectangle: through the host's layout.
    m_bgr.resize(static_cast<std::size_t>(3) * dst->width * dst->height + kBgrReadSlack);
    // ToBgr already places the picture and its bars, so BgrToFrame passes no framing; ToFrame then
    // takes its first branch and the calls end there.
    ToBgr(src, m_bgr.data(), dst->width, dst->height, framing);
    BgrToFrame(m_bgr.data(), dst->width, dst->height, dst);
    return;
  }
  src = Cut(src, framing.shown, &view);
  std::uint8_t* planes[4];
  PlanesAt(d, dst->data, dst->linesize, r.x, r.y, planes);
  Scale(src, planes, dst->linesize, r.width, r.height, format, yuv);
  // The bars go on after the picture, over whatever swscale wrote past the
  // ends of its rows.
  const ptrdiff_t lines[4] = {dst->linesize[0], dst->linesize[1], dst->linesize[2], dst->linesize[3]};
  // The top and bottom bars span the full width, the side bars just the picture's height. For
  // 1440x1080 at x = 240 in a 1920x1080 frame, the first two have no height and are skipped, and
  // the sides are 240 wide, from x = 0 and x = 1680.
  const Rect bars[4] = {{0, 0, dst->width, r.y},
                        {0, r.y + r.height, dst->width, dst->height - r.y - r.height},
                        {0, r.y, r.x, r.height},
                        {r.x + r.width, r.y, dst->width - r.x - r.width, r.height}};
  for (const Rect& bar : bars) {
    if (bar.Empty()) continue;
    PlanesAt(d, dst->data, dst->linesize, bar.x, bar.y, planes);
    av_image_fill_black(planes, lines, format, yuv ? AVCOL_RANGE_MPEG : AVCOL_RANGE_JPEG, bar.width,
                        bar.height);
  }
}

void FrameConverter::BgrToFrame(const std::uint8_t* bgr, int width, int height, AVFrame* dst) {
  AVFrame view{};
  view.format = AV_PIX_FMT_BGR24;
  view.width = width;
  view.height = height;
  view.color_range = AVCOL_RANGE_JPEG;
  // Starts at the last row in memory, the top of the picture, and steps back: at 1920x1080 that is
  // byte 1079 * 5760 = 6215040 with a linesize of -5760. The const_cast is there because data is
  // not const; the frame serves only as a source.
  view.data[0] = const_cast<std::uint8_t*>(bgr) + static_cast<std::size_t>(height - 1) * 3 * width;
  view.linesize[0] = -3 * width;
  ToFrame(&view, dst);
}

}  // namespace dravik::render
