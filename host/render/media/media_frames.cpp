#include "media/media_frames.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "media/media_ffmpeg.h"

namespace dravik::render {

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

std::string MediaError(const std::string& path, int code, double atSeconds, bool writing) {
  std::string at;
  if (atSeconds >= 0) {
    const long long tenths = static_cast<long long>(atSeconds * 10);
    char buf[48];
    std::snprintf(buf, sizeof buf, " (at %02lld:%02lld:%02lld.%lld)", tenths / 36000,
                  tenths / 600 % 60, tenths / 10 % 60, tenths % 10);
    at = buf;
  }
  if (writing) {
    switch (code) {
      case AVERROR(ENOSPC): return "cannot write " + path + ": the disk is full" + at;
      case AVERROR(EACCES):
      case AVERROR(EPERM): return "cannot write " + path + ": permission denied" + at;
      case AVERROR(ENOENT): return "cannot write " + path + ": its folder does not exist";
      case AVERROR(EISDIR): return "cannot write " + path + ": it is a folder";
      default: return "cannot write " + path + ": " + AvError(code) + at;
    }
  }
  switch (code) {
    case AVERROR(ENOENT): return path + " does not exist";
    case AVERROR(EACCES):
    case AVERROR(EPERM): return "cannot read " + path + ": permission denied";
    case AVERROR(EISDIR): return path + " is a folder, not a clip";
    case AVERROR_INVALIDDATA:
      return atSeconds >= 0 ? path + " is damaged" + at
                            : path + " is damaged or is not a video or picture FFmpeg can read";
    case AVERROR_PATCHWELCOME:
    case AVERROR_BUG:
    case AVERROR_BUG2:
      return path + " is damaged or uses a feature this FFmpeg cannot decode" + at;
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
      return path + " uses a format this FFmpeg cannot read";
    case AVERROR_EOF: return path + " ends early" + at;
    case AVERROR(EIO): return "cannot read " + path + ": the disk or device failed" + at;
    default: return "cannot read " + path + ": " + AvError(code) + at;
  }
}

void FrameDeleter::operator()(AVFrame* f) const { av_frame_free(&f); }
FramePtr AllocFrame() {
  AVFrame* f = av_frame_alloc();
  if (!f) throw std::bad_alloc();
  return FramePtr(f);
}

PacketPtr AllocPacket() {
  AVPacket* p = av_packet_alloc();
  if (!p) throw std::bad_alloc();
  return PacketPtr(p);
}

bool IsYuv(AVPixelFormat f) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
  return d && !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3;
}

int SourceColorspace(const AVFrame* f) {
  switch (f->colorspace) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    default: return f->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

void QuietLibraryLog() {
  // Problems reach the user as one line of ours; FFmpeg's own chatter
  // (font choice, stream details, its view of a damaged file) would bury it.
  static const bool once = (av_log_set_level(AV_LOG_QUIET), true);
  (void)once;
}

// ---- Planes -----------------------------------------------------------------

const AVPixFmtDescriptor* FormatDescriptor(int format) {
  return av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
}

bool ByElement(const AVPixFmtDescriptor* d, bool transposed) {
  if (!d || (d->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                         AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER)))
    return false;
  // Chroma halved one way only would come out halved the other way.
  if (transposed && d->log2_chroma_w != d->log2_chroma_h) return false;
  int step[4] = {};
  for (int c = 0; c < d->nb_components; ++c) {
    const AVComponentDescriptor& k = d->comp[c];
    if (step[k.plane] == 0) step[k.plane] = k.step;
    if (step[k.plane] != k.step) return false;  // 4:2:2 packed in one plane
  }
  return true;
}

void ElementSizes(const AVPixFmtDescriptor* d, int size[4]) {
  std::fill(size, size + 4, 0);
  for (int c = 0; c < d->nb_components; ++c) size[d->comp[c].plane] = d->comp[c].step;
}

void PlanesAt(const AVPixFmtDescriptor* d, std::uint8_t* const data[4], const int linesize[4],
              int x, int y, std::uint8_t* out[4]) {
  int size[4];
  ElementSizes(d, size);
  for (int p = 0; p < 4; ++p) {
    out[p] = nullptr;
    if (!data[p]) continue;
    const int px = IsChromaPlane(p) ? x >> d->log2_chroma_w : x;
    const int py = IsChromaPlane(p) ? y >> d->log2_chroma_h : y;
    out[p] = data[p] + static_cast<std::ptrdiff_t>(py) * linesize[p] +
             static_cast<std::ptrdiff_t>(px) * size[p];
  }
}

AVColorSpace CodedSpace(const AVFrame* f) {
  if (f->colorspace != AVCOL_SPC_UNSPECIFIED) return f->colorspace;
  return SourceColorspace(f) == SWS_CS_ITU709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

namespace {

// The deprecated J formats carry full range in the format itself.
AVPixelFormat PlainFormat(AVPixelFormat f, bool* fullRange) {
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
    default: return f;
  }
}

}  // namespace

bool Widen(SwsContext** ctx, const AVFrame* src, FramePtr* out, std::string* error) {
  bool full = src->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat from = PlainFormat(static_cast<AVPixelFormat>(src->format), &full);
  const AVPixFmtDescriptor* d = FormatDescriptor(from);
  const bool alpha = d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
  const bool yuv = IsYuv(from);
  const AVPixelFormat to = yuv ? (alpha ? AV_PIX_FMT_YUVA444P16 : AV_PIX_FMT_YUV444P16)
                               : (alpha ? AV_PIX_FMT_GBRAP16 : AV_PIX_FMT_GBRP16);
  FramePtr& w = *out;
  if (!w || w->format != to || w->width != src->width || w->height != src->height) {
    w = AllocFrame();
    w->format = to;
    w->width = src->width;
    w->height = src->height;
    if (av_frame_get_buffer(w.get(), 0) < 0) throw std::bad_alloc();
  }
  *ctx = sws_getCachedContext(*ctx, src->width, src->height, from, w->width, w->height, to,
                              SWS_POINT, nullptr, nullptr, nullptr);
  if (!*ctx) {
    *error = std::string("cannot convert pictures in ") +
             (d ? d->name : "an unknown pixel format");
    return false;
  }
  // The same coefficients and range on both sides: only the layout changes.
  const int* table = sws_getCoefficients(yuv ? SourceColorspace(src) : SWS_CS_DEFAULT);
  sws_setColorspaceDetails(*ctx, table, full ? 1 : 0, table, full ? 1 : 0, 0, 1 << 16, 1 << 16);
  sws_scale(*ctx, src->data, src->linesize, 0, src->height, w->data, w->linesize);
  w->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  w->colorspace = yuv ? CodedSpace(src) : AVCOL_SPC_RGB;
  return true;
}


// ---- Conversion -------------------------------------------------------------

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
  sws_setColorspaceDetails(ctx, srcTable, srcFull ? 1 : 0, dstTable, 0, 0, 1 << 16, 1 << 16);
  return ctx;
}

// Black outside `into` in a BGR bottom-up picture.
void BlackBgrBars(std::uint8_t* dst, int width, int height, const Rect& into) {
  const std::size_t row = static_cast<std::size_t>(3) * width;
  for (int y = 0; y < height; ++y) {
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
  const bool exact = ByElement(d, false) && shown.x % (1 << d->log2_chroma_w) == 0 &&
                     shown.y % (1 << d->log2_chroma_h) == 0;
  if (!exact) {
    std::string error;
    if (!Widen(&m_wideCtx, src, &m_wide, &error)) throw std::runtime_error(error);
    src = m_wide.get();
    d = FormatDescriptor(src->format);
  }
  *view = AVFrame{};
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
  view.data[0] = const_cast<std::uint8_t*>(bgr) + static_cast<std::size_t>(height - 1) * 3 * width;
  view.linesize[0] = -3 * width;
  ToFrame(&view, dst);
}

}  // namespace dravik::render
