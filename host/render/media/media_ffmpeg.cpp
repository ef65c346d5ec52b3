/*
 * Small helpers over FFmpeg for packets, colour tags, plane addresses and the widening of pictures
 * to 16-bit 4:4:4. ByElement decides whether a format's planes can be moved as whole elements;
 * ElementSizes and PlanesAt then do the address arithmetic for such formats, and Widen is the way
 * round for the others. Widen keeps its scaler context and output frame in the caller's variables,
 * so a run of pictures of one size and format reuses both.
 */
#include "media/media_ffmpeg.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <new>

namespace dravik::render {

PacketPtr AllocPacket() {
  AVPacket* p = av_packet_alloc();
  if (!p) throw std::bad_alloc();
  return PacketPtr(p);
}

bool IsYuv(AVPixelFormat f) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
  return d && !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3;
}

// An untagged frame, or one with a tag not listed here, is judged by its height: 720 rows read as
// BT.709, 576 rows as BT.601.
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
  // A step of 0 marks a plane not met yet. NV12 passes, since U and V share plane 1 with a step of
  // 2 each; YUYV fails, since in its one plane Y steps by 2 bytes and U by 4.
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
  // Components that share a plane have equal steps once ByElement has agreed, so the last one
  // written serves for all. Planes without a component stay 0.
  for (int c = 0; c < d->nb_components; ++c) size[d->comp[c].plane] = d->comp[c].step;
}

void PlanesAt(const AVPixFmtDescriptor* d, std::uint8_t* const data[4], const int linesize[4],
              int x, int y, std::uint8_t* out[4]) {
  int size[4];
  ElementSizes(d, size);
  for (int p = 0; p < 4; ++p) {
    out[p] = nullptr;
    if (!data[p]) continue;
    // In 4:2:0 the pixel (6, 4) is chroma element (3, 2). The shift rounds down, so an odd x would
    // point chroma and luma at different places.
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

// `fullRange` is written for the J formats alone, so the caller sets it beforehand; Widen starts
// it from the frame's range tag.
AVPixelFormat PlainFormat(AVPixelFormat f, bool* fullRange) {
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
    default: return f;
  }
}

bool Widen(SwsContext** ctx, const AVFrame* src, FramePtr* out, std::string* error) {
  bool full = src->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat from = PlainFormat(static_cast<AVPixelFormat>(src->format), &full);
  const AVPixFmtDescriptor* d = FormatDescriptor(from);
  const bool alpha = d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
  const bool yuv = IsYuv(from);
  const AVPixelFormat to = yuv ? (alpha ? AV_PIX_FMT_YUVA444P16 : AV_PIX_FMT_YUV444P16)
                               : (alpha ? AV_PIX_FMT_GBRAP16 : AV_PIX_FMT_GBRP16);
  FramePtr& w = *out;
  // The frame is kept while size and format stay the same, so its samples are overwritten by the
  // next call.
  if (!w || w->format != to || w->width != src->width || w->height != src->height) {
    w = AllocFrame();
    w->format = to;
    w->width = src->width;
    w->height = src->height;
    if (av_frame_get_buffer(w.get(), 0) < 0) throw std::bad_alloc();
  }
  *ctx = sws_getCachedContext(*ctx, src->width, src->height, from, w->width, w->height, to,
                              SWS_POINT, nullptr, nullptr, nullptr);
  // sws_getCachedContext frees a context that no longer fits before making another, so the
  // caller's pointer must take its result even when that is null.
  if (!*ctx) {
    *error = std::string("cannot convert pictures in ") +
             (d ? d->name : "an unknown pixel format");
    return false;
  }
  // The same coefficients and range on both sides: only the layout changes.
  const int* table = sws_getCoefficients(yuv ? SourceColorspace(src) : SWS_CS_DEFAULT);
  // The last three values are neutral: brightness 0, and contrast and saturation 1.0 in 16.16
  // fixed point.
  sws_setColorspaceDetails(*ctx, table, full ? 1 : 0, table, full ? 1 : 0, 0, 1 << 16, 1 << 16);
  sws_scale(*ctx, src->data, src->linesize, 0, src->height, w->data, w->linesize);
  w->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  w->colorspace = yuv ? CodedSpace(src) : AVCOL_SPC_RGB;
  return true;
}

}  // namespace dravik::render
