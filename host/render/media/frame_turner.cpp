#include "media/frame_turner.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <type_traits>

#include "media/media_ffmpeg.h"

namespace dravik::render {

namespace {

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
  const AVPixFmtDescriptor* d = FormatDescriptor(src->format);
  if (!ByElement(d, m_turn.transpose)) {
    if (!Widen(&m_ctx, src, &m_wide, error)) return false;
    src = m_wide.get();
    d = FormatDescriptor(src->format);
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

}  // namespace dravik::render
