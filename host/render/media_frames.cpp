#include "media_frames.h"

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
#include <type_traits>

#include "media_ffmpeg.h"

namespace dravik::render {

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  // The result needs no check: for a code it does not know, av_strerror still writes a generic
  // text.
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// A negative `atSeconds` means that no position is known and leaves the time out. The same code
// reads differently by direction: ENOENT is a missing clip when reading, but a missing folder when
// writing, where the file itself would be created.
std::string MediaError(const std::string& path, int code, double atSeconds, bool writing) {
  std::string at;
  if (atSeconds >= 0) {
    // Whole tenths, cut off and not rounded, so that no field can round up to 60. 75.34 s gives
    // 753 tenths: 753 / 600 = 1 minute, 75 % 60 = 15 seconds, 753 % 10 = 3, shown as 00:01:15.3.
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
      // With a position, reading had already got that far, so the file is called damaged; without
      // one it may not be a clip at all.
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
// Throws instead of returning null, so callers use the frame unchecked.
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

// Gray formats have fewer than three components and count as not YUV, as do RGB ones and formats
// FFmpeg does not know.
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
    // An untagged frame is judged by its height alone: 1280x720 is read as BT.709, 640x480 as
    // BT.601. A cut or turned picture may therefore need the tag of its source (see CodedSpace).
    default: return f->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

// The level is global to the process. The static sets it on the first call only; later calls leave
// it as they find it.
void QuietLibraryLog() {
  // Problems reach the user as one line of ours; FFmpeg's own chatter
  // (font choice, stream details, its view of a damaged file) would bury it.
  static const bool once = (av_log_set_level(AV_LOG_QUIET), true);
  (void)once;
}

// ---- Planes -----------------------------------------------------------------

namespace {

const AVPixFmtDescriptor* Descriptor(int format) {
  return av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
}

// True when every plane is an array of whole pixels of one size, so that it
// can be cut and mirrored (and, with `transposed`, turned) by moving them.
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

// Bytes per element of each plane (of a format that ByElement takes).
void ElementSizes(const AVPixFmtDescriptor* d, int size[4]) {
  std::fill(size, size + 4, 0);
  for (int c = 0; c < d->nb_components; ++c) size[d->comp[c].plane] = d->comp[c].step;
}

bool IsChromaPlane(int p) { return p == 1 || p == 2; }

// Each plane's pointer to pixel (x, y); x and y are multiples of the
// chroma subsampling.
void PlanesAt(const AVPixFmtDescriptor* d, std::uint8_t* const data[4], const int linesize[4],
              int x, int y, std::uint8_t* out[4]) {
  // For NV12 the sizes are {1, 2, 0, 0}. Pixel (10, 4) is then 4 rows and 10 bytes into plane 0,
  // and 2 rows and 5 * 2 = 10 bytes into plane 1.
  int size[4];
  ElementSizes(d, size);
  for (int p = 0; p < 4; ++p) {
    out[p] = nullptr;
    if (!data[p]) continue;
    const int px = IsChromaPlane(p) ? x >> d->log2_chroma_w : x;
    const int py = IsChromaPlane(p) ? y >> d->log2_chroma_h : y;
    // The offsets are signed and pointer-wide, so a bottom-up picture with a negative linesize
    // works too.
    out[p] = data[p] + static_cast<std::ptrdiff_t>(py) * linesize[p] +
             static_cast<std::ptrdiff_t>(px) * size[p];
  }
}

// The coefficients a YUV frame is read with, made explicit: the guess for
// an untagged frame goes by its height, which turning or cutting changes.
AVColorSpace CodedSpace(const AVFrame* f) {
  if (f->colorspace != AVCOL_SPC_UNSPECIFIED) return f->colorspace;
  // For an untagged frame SourceColorspace can only give one of its two guesses by height, so two
  // tags cover every case.
  return SourceColorspace(f) == SWS_CS_ITU709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

// The deprecated J formats carry full range in the format itself.
AVPixelFormat PlainFormat(AVPixelFormat f, bool* fullRange) {
  // `fullRange` is written for the J formats only; callers set it from the frame's color_range
  // beforehand, and that value stands for all others.
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
    default: return f;
  }
}

// `src` at its own size in 16-bit 4:4:4 (alpha kept), coded as it was, for
// formats whose planes cannot be cut or turned by whole pixels.
bool Widen(SwsContext** ctx, const AVFrame* src, FramePtr* out, std::string* error) {
  bool full = src->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat from = PlainFormat(static_cast<AVPixelFormat>(src->format), &full);
  const AVPixFmtDescriptor* d = Descriptor(from);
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

// Element-sized loads and stores that the compiler keeps in registers.
template <int E>
struct Element {
  std::uint8_t b[E];
};
template <int E>
using ElementType = std::conditional_t<E == 1, std::uint8_t,
                    std::conditional_t<E == 2, std::uint16_t,
                    std::conditional_t<E == 4, std::uint32_t,
                    std::conditional_t<E == 8, std::uint64_t, Element<E>>>>>;

template <int E>
inline void CopyElement(std::uint8_t* to, const std::uint8_t* from) {
  ElementType<E> v;
  std::memcpy(&v, from, E);
  std::memcpy(to, &v, E);
}

inline std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Elements of E bytes in a 64-bit word (little-endian), in reverse order.
template <int E>
inline std::uint64_t ReverseElements(std::uint64_t v) {
  if constexpr (E == 1) return __builtin_bswap64(v);
  v = (v >> 32) | (v << 32);
  if constexpr (E == 2) v = ((v >> 16) & 0x0000FFFF0000FFFFull) | ((v & 0x0000FFFF0000FFFFull) << 16);
  return v;
}

// N = 8 / E words of N elements each (element j of word i at bytes j * E)
// exchanged across the diagonal, in rounds of swaps of ever wider halves.
template <int E>
inline void TransposeWords(std::uint64_t r[8 / E]) {
  constexpr int N = 8 / E;
  for (int step = 1, bits = 8 * E; step < N; step *= 2, bits *= 2) {
    const std::uint64_t mask = bits == 8    ? 0x00FF00FF00FF00FFull
                               : bits == 16 ? 0x0000FFFF0000FFFFull
                                            : 0x00000000FFFFFFFFull;
    for (int i = 0; i < N; ++i) {
      if (i & step) continue;
      const std::uint64_t t = ((r[i] >> bits) ^ r[i + step]) & mask;
      r[i + step] ^= t;
      r[i] ^= t << bits;
    }
  }
}

// Copies a plane so that output element (x, y) is the source element at
// origin + x * dx + y * dy: a row copy, a row reversed, or (when dx steps
// over rows) a turn.
template <int E>
void RemapPlane(const std::uint8_t* origin, std::ptrdiff_t dx, std::ptrdiff_t dy,
                std::uint8_t* dst, std::ptrdiff_t dstStride, int w, int h) {
  // Elements of 1, 2 and 4 bytes move a 64-bit word at a time.
  constexpr bool kWords = E == 1 || E == 2 || E == 4;
  constexpr int N = kWords ? 8 / E : 1;
  auto plain = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* s = origin + x0 * dx + y * dy;
      std::uint8_t* o = dst + y * dstStride + static_cast<std::ptrdiff_t>(x0) * E;
      for (int x = x0; x < x1; ++x, s += dx, o += E) CopyElement<E>(o, s);
    }
  };
  if (dx == E) {
    for (int y = 0; y < h; ++y) std::memcpy(dst + y * dstStride, origin + y * dy, static_cast<std::size_t>(w) * E);
    return;
  }
  if (dx == -E) {
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = origin + y * dy;
      std::uint8_t* o = dst + y * dstStride;
      int x = 0;
      if constexpr (kWords) {
        for (; x + N <= w; x += N) {
          const std::uint64_t v = ReverseElements<E>(Load8(s - static_cast<std::ptrdiff_t>(x + N - 1) * E));
          std::memcpy(o + static_cast<std::ptrdiff_t>(x) * E, &v, 8);
        }
      }
      for (; x < w; ++x) CopyElement<E>(o + static_cast<std::ptrdiff_t>(x) * E, s - static_cast<std::ptrdiff_t>(x) * E);
    }
    return;
  }
  // A turn reads down the source's columns. 64 x 64 tiles keep the source
  // rows a tile reads, and the output rows it writes, in the first-level cache.
  constexpr int kTile = 64;
  for (int ty = 0; ty < h; ty += kTile) {
    const int yEnd = std::min(h, ty + kTile);
    for (int tx = 0; tx < w; tx += kTile) {
      const int xEnd = std::min(w, tx + kTile);
      if constexpr (E == 1) {
        // N x N blocks: N word loads, each a run along one source row,
        // turned in registers into N word stores.
        const int xN = tx + (xEnd - tx) / N * N, yN = ty + (yEnd - ty) / N * N;
        for (int y0 = ty; y0 < yN; y0 += N) {
          for (int x0 = tx; x0 < xN; x0 += N) {
            std::uint64_t r[N];
            for (int k = 0; k < N; ++k) {
              const std::uint8_t* s = origin + (x0 + k) * dx + y0 * dy;
              r[k] = dy == E ? Load8(s) : ReverseElements<E>(Load8(s - (N - 1) * E));
            }
            TransposeWords<E>(r);
            for (int m = 0; m < N; ++m)
              std::memcpy(dst + (y0 + m) * dstStride + static_cast<std::ptrdiff_t>(x0) * E, &r[m], 8);
          }
        }
        plain(xN, xEnd, ty, yN);
        plain(tx, xEnd, yN, yEnd);
      } else {
        plain(tx, xEnd, ty, yEnd);
      }
    }
  }
}

void RemapPlaneAny(int size, const std::uint8_t* origin, std::ptrdiff_t dx, std::ptrdiff_t dy,
                   std::uint8_t* dst, std::ptrdiff_t dstStride, int w, int h) {
  switch (size) {
    case 1: return RemapPlane<1>(origin, dx, dy, dst, dstStride, w, h);
    case 2: return RemapPlane<2>(origin, dx, dy, dst, dstStride, w, h);
    case 3: return RemapPlane<3>(origin, dx, dy, dst, dstStride, w, h);
    case 4: return RemapPlane<4>(origin, dx, dy, dst, dstStride, w, h);
    case 6: return RemapPlane<6>(origin, dx, dy, dst, dstStride, w, h);
    case 8: return RemapPlane<8>(origin, dx, dy, dst, dstStride, w, h);
    default:
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          std::memcpy(dst + y * dstStride + static_cast<std::ptrdiff_t>(x) * size,
                      origin + x * dx + y * dy, static_cast<std::size_t>(size));
  }
}

}  // namespace

// ---- Orientation ------------------------------------------------------------

Orientation OrientationOf(const std::int32_t m[9]) {
  // A stored pixel (p, q) is shown at (a p + c q, b p + d q), moved back
  // into view; whichever pair is larger says whether the axes swap.
  const double a = m[0], b = m[1], c = m[3], d = m[4];
  Orientation o;
  if (std::fabs(a) + std::fabs(d) >= std::fabs(b) + std::fabs(c)) {
    o.flipX = a < 0;
    o.flipY = d < 0;
  } else {
    // Shown x follows stored y (through c), shown y stored x (through b).
    o.transpose = true;
    o.flipY = c < 0;
    o.flipX = b < 0;
  }
  return o;
}

FrameTurner::FrameTurner(Orientation o) : m_turn(o) {}
FrameTurner::~FrameTurner() {
  sws_freeContext(m_ctx);
  for (AVBufferPool*& pool : m_pools) av_buffer_pool_uninit(&pool);
}

bool FrameTurner::Apply(FramePtr* frame, std::string* error) {
  if (m_turn.Upright()) return true;
  const AVFrame* src = frame->get();
  const AVPixFmtDescriptor* d = Descriptor(src->format);
  if (!ByElement(d, m_turn.transpose)) {
    if (!Widen(&m_ctx, src, &m_wide, error)) return false;
    src = m_wide.get();
    d = Descriptor(src->format);
  }
  FramePtr out = AllocFrame();
  out->format = src->format;
  out->width = m_turn.transpose ? src->height : src->width;
  out->height = m_turn.transpose ? src->width : src->height;
  int size[4];
  ElementSizes(d, size);
  const int planes = av_pix_fmt_count_planes(static_cast<AVPixelFormat>(src->format));
  for (int p = 0; p < planes; ++p) {
    const int cw = IsChromaPlane(p) ? d->log2_chroma_w : 0, ch = IsChromaPlane(p) ? d->log2_chroma_h : 0;
    const int w = -((-src->width) >> cw), h = -((-src->height) >> ch);
    const int ow = m_turn.transpose ? h : w, oh = m_turn.transpose ? w : h;
    const int stride = (ow * size[p] + 63) / 64 * 64;
    // Readers of a frame may read a block past the last row's end.
    const std::size_t bytes = static_cast<std::size_t>(stride) * oh + 64;
    if (!m_pools[p] || m_poolSizes[p] != bytes) {
      av_buffer_pool_uninit(&m_pools[p]);
      m_pools[p] = av_buffer_pool_init(bytes, nullptr);
      m_poolSizes[p] = bytes;
      if (!m_pools[p]) throw std::bad_alloc();
    }
    out->buf[p] = av_buffer_pool_get(m_pools[p]);
    if (!out->buf[p]) throw std::bad_alloc();
    out->data[p] = out->buf[p]->data;
    out->linesize[p] = stride;
    const std::ptrdiff_t ls = src->linesize[p];
    const std::uint8_t* origin = src->data[p] + (m_turn.flipX ? static_cast<std::ptrdiff_t>(w - 1) * size[p] : 0) +
                                 (m_turn.flipY ? static_cast<std::ptrdiff_t>(h - 1) * ls : 0);
    const std::ptrdiff_t sx = m_turn.flipX ? -size[p] : size[p], sy = m_turn.flipY ? -ls : ls;
    RemapPlaneAny(size[p], origin, m_turn.transpose ? sy : sx, m_turn.transpose ? sx : sy,
                  out->data[p], stride, ow, oh);
  }
  out->extended_data = out->data;
  const AVFrame* original = frame->get();
  av_frame_copy_props(out.get(), original);
  av_frame_remove_side_data(out.get(), AV_FRAME_DATA_DISPLAYMATRIX);
  if (m_turn.transpose)
    out->sample_aspect_ratio = AVRational{original->sample_aspect_ratio.den, original->sample_aspect_ratio.num};
  out->color_range = src->color_range;
  if (IsYuv(static_cast<AVPixelFormat>(src->format))) out->colorspace = CodedSpace(src);
  *frame = std::move(out);
  return true;
}

// ---- Fitting ----------------------------------------------------------------

bool ParseFitMode(const std::string& text, FitMode* mode) {
  if (text == "pad") *mode = FitMode::Pad;
  else if (text == "crop") *mode = FitMode::Crop;
  else if (text == "stretch") *mode = FitMode::Stretch;
  else return false;
  return true;
}

Framing FitPicture(int width, int height, Rational sar, int frameWidth, int frameHeight,
                   Rational frameSar, FitMode mode) {
  Framing f;
  if (mode == FitMode::Stretch || width <= 0 || height <= 0 || frameWidth <= 0 || frameHeight <= 0)
    return f;
  auto aspect = [](Rational r) { return r.num > 0 && r.den > 0 ? r.Value() : 1.0; };
  // The picture's width counted in the frame's pixels, at its own height.
  const double pw = width * aspect(sar) / aspect(frameSar), ph = height;
  auto even = [](double v, int most) { return std::clamp(2 * static_cast<int>(std::lround(v / 2)), 1, most); };
  if (mode == FitMode::Pad) {
    const double s = std::min(frameWidth / pw, frameHeight / ph);
    const int w = even(pw * s, frameWidth), h = even(ph * s, frameHeight);
    if (w == frameWidth && h == frameHeight) return f;
    f.into = Rect{(frameWidth - w) / 2 / 2 * 2, (frameHeight - h) / 2 / 2 * 2, w, h};
  } else {
    // The part of the picture the frame holds when it covers the frame.
    const double s = std::max(frameWidth / pw, frameHeight / ph);
    const int w = even(frameWidth / s * width / pw, width), h = even(frameHeight / s, height);
    if (w == width && h == height) return f;
    f.shown = Rect{(width - w) / 2 / 2 * 2, (height - h) / 2 / 2 * 2, w, h};
  }
  return f;
}

// ---- Conversion -------------------------------------------------------------

FrameConverter::FrameConverter() = default;
FrameConverter::~FrameConverter() {
  // Both contexts are owned raw pointers; sws_freeContext accepts null for one that was never
  // needed.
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
  // The destination range is 0, so YUV output is written in limited range; the black bars in
  // ToFrame use the same range for it.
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
  const AVPixFmtDescriptor* d = Descriptor(src->format);
  const bool exact = ByElement(d, false) && shown.x % (1 << d->log2_chroma_w) == 0 &&
                     shown.y % (1 << d->log2_chroma_h) == 0;
  if (!exact) {
    std::string error;
    if (!Widen(&m_wideCtx, src, &m_wide, &error)) throw std::runtime_error(error);
    src = m_wide.get();
    d = Descriptor(src->format);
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
  // The bars can go first here, as the picture is then written only inside `into`, either in whole
  // blocks or by copies of the exact row length.
  if (!framing.into.Empty()) BlackBgrBars(dst, width, height, into);
  const std::size_t row = static_cast<std::size_t>(3) * width;
  // Address of the picture's top left pixel. For `into` = {240, 0, 1440, 1080} in 1920x1080 it is
  // 1079 * 5760 + 720 bytes into `dst`; each lower line is `row` bytes earlier.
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
  // Rounded up to 64 bytes plus 64 more: a width of 500 uses 1500 bytes, rounds to 1536 and gets
  // 1600. A last block of 16 pixels overruns by at most 45 bytes, which stays within its own row's
  // spare room, in the last row too.
  const std::size_t stride = (used + 63) / 64 * 64 + 64;
  m_scratch.resize(stride * into.height);
  std::uint8_t* planes[4] = {m_scratch.data()};
  int strides[4] = {static_cast<int>(stride)};
  Scale(src, planes, strides, into.width, into.height, AV_PIX_FMT_BGR24, false);
  // The scratch rows run top-down, the host's bottom-up, so row `y` is copied `y` rows back from
  // the top one, without the spare bytes.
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
  const AVPixFmtDescriptor* d = Descriptor(format);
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
  // Starts at the last row in memory, which is the picture's top, and steps back with a negative
  // linesize, so swscale reads the rows top-down without a copy. For 1920x1080 the start is 1079 *
  // 5760 bytes in. The const_cast is there because AVFrame has no const pointers; this frame is
  // only read.
  view.data[0] = const_cast<std::uint8_t*>(bgr) + static_cast<std::size_t>(height - 1) * 3 * width;
  view.linesize[0] = -3 * width;
  ToFrame(&view, dst);
}

}  // namespace dravik::render
