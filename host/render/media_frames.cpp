#include "media_frames.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "media_ffmpeg.h"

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

// ---- Conversion -------------------------------------------------------------

FrameConverter::FrameConverter() = default;
FrameConverter::~FrameConverter() { sws_freeContext(m_ctx); }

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
}  // namespace

void FrameConverter::ToBgr(const AVFrame* src, std::uint8_t* dst, int width, int height) {
  m_ctx = Prepare(m_ctx, src, width, height, AV_PIX_FMT_BGR24, false);
  const std::size_t row = static_cast<std::size_t>(3) * width;
  if (width % 16 == 0) {
    // The host's rows run bottom-up: start at the last row, step backwards.
    std::uint8_t* planes[4] = {dst + (height - 1) * row};
    int strides[4] = {-static_cast<int>(row)};
    sws_scale(m_ctx, src->data, src->linesize, 0, src->height, planes, strides);
    return;
  }
  // swscale writes whole blocks of 16 pixels, past the end of a shorter
  // row; walking backwards that would overwrite rows already written, and
  // the first row would run past the buffer. Such widths go through rows
  // with room to spare.
  const std::size_t stride = (row + 63) / 64 * 64 + 64;
  m_scratch.resize(stride * height);
  std::uint8_t* planes[4] = {m_scratch.data()};
  int strides[4] = {static_cast<int>(stride)};
  sws_scale(m_ctx, src->data, src->linesize, 0, src->height, planes, strides);
  for (int y = 0; y < height; ++y)
    std::memcpy(dst + (height - 1 - y) * row, m_scratch.data() + y * stride, row);
}

void FrameConverter::ToFrame(const AVFrame* src, AVFrame* dst) {
  const bool yuv = IsYuv(static_cast<AVPixelFormat>(dst->format));
  m_ctx = Prepare(m_ctx, src, dst->width, dst->height, static_cast<AVPixelFormat>(dst->format), yuv);
  sws_scale(m_ctx, src->data, src->linesize, 0, src->height, dst->data, dst->linesize);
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
