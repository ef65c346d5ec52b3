#include "watermark/kernels.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "dravik/framework/arith.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define DRAVIK_WATERMARK_X86 1
#endif

namespace dravik::watermark {

namespace {

// Not >= 0 (a NaN included) gives 0, above 1 gives 1.
double Clamp01(double v) {
  if (!(v >= 0.0)) return 0.0;
  return v > 1.0 ? 1.0 : v;
}

double Lerp(double from, double to, double t) { return from + (to - from) * t; }

// A source position truncated to a pixel index inside 0..limit-1. The
// rectangle never asks for more than the frame holds, but accumulated
// rounding over very wide frames must not step outside it.
std::int32_t SourceIndex(double position, std::int32_t limit) {
  const std::int32_t i = TruncToInt32(position);
  if (i < 0) return 0;  // also INT32_MIN from a NaN
  return i >= limit ? limit - 1 : i;
}

}  // namespace

Animation Animate(const WatermarkSettings& s, float curTime, float totalTime) {
  Animation a;
  const double span = totalTime;
  const double d = span >= s.fadeDuration ? s.fadeDuration : span;
  a.t = Clamp01(static_cast<double>(curTime) / d);
  a.alpha = Clamp01(Lerp(s.alpha1, s.alpha2, a.t));
  a.keep = 1.0 - a.alpha;
  a.scale = Clamp01(Lerp(s.scale1, s.scale2, a.t));
  a.cx = Clamp01(Lerp(s.center1X, s.center2X, a.t));
  a.cy = Clamp01(Lerp(s.center1Y, s.center2Y, a.t));
  // The turns are widened before doubling: 2 x a large LONG would overflow.
  a.cosX = std::cos(2.0 * static_cast<double>(s.rotationX) * a.t * std::numbers::pi);
  a.cosY = std::cos(2.0 * static_cast<double>(s.rotationY) * a.t * std::numbers::pi);
  return a;
}

Layout Place(const Animation& a, std::int32_t width, std::int32_t height) {
  Layout l;
  const double ax = std::fabs(a.cosX);
  const double ay = std::fabs(a.cosY);
  // |cos| and scale are at most 1, so w <= W and h <= H, and the placement
  // keeps the rectangle inside the frame.
  l.w = TruncToInt32(static_cast<double>(width) * ax * a.scale);
  l.h = TruncToInt32(static_cast<double>(height) * ay * a.scale);
  l.x0 = TruncToInt32(static_cast<double>(width - l.w) * a.cx);
  l.y0 = TruncToInt32(static_cast<double>(height - l.h) * a.cy);
  l.draws = a.cosX != 0.0 && a.cosY != 0.0 && l.w > 0 && l.h > 0;
  if (!l.draws) return l;
  l.sx = 1.0 / (ax * a.scale);
  l.sy = 1.0 / (ay * a.scale);
  if (a.cosY < 0) {
    l.srcY0 = (l.h - 1) * l.sy;
    l.sy = -l.sy;
  }
  if (a.cosX < 0) {
    l.srcX0 = (l.w - 1) * l.sx;
    l.sx = -l.sx;
  }
  return l;
}

namespace reference {

void Composite(const std::uint8_t* primary, const std::uint8_t* mark, std::uint8_t* out,
               std::size_t n, std::int32_t width, std::int32_t height, const Animation& a) {
  // Whole pixels, and the bytes of a trailing partial one, never past n.
  for (std::size_t i = 0; i < n; i += 3) {
    for (std::size_t c = 0; c < 3 && i + c < n; ++c) out[i + c] = primary[i + c];
  }
  const Layout l = Place(a, width, height);
  if (!l.draws) return;
  const std::size_t stride = 3 * static_cast<std::size_t>(width);
  double srcY = l.srcY0;
  for (std::int32_t j = 0; j < l.h; ++j) {
    const std::uint8_t* srcRow = mark + static_cast<std::size_t>(SourceIndex(srcY, height)) * stride;
    std::uint8_t* dst = out + static_cast<std::size_t>(l.y0 + j) * stride + 3 * static_cast<std::size_t>(l.x0);
    double srcX = l.srcX0;
    for (std::int32_t k = 0; k < l.w; ++k) {
      const std::uint8_t* s = srcRow + 3 * static_cast<std::size_t>(SourceIndex(srcX, width));
      for (int c = 0; c < 3; ++c) dst[c] = TruncToByte(dst[c] * a.keep + s[c] * a.alpha);
      dst += 3;
      srcX += l.sx;
    }
    srcY += l.sy;
  }
}

}  // namespace reference

namespace {

using BlendFn = void (*)(std::uint8_t* out, const std::uint8_t* src, std::size_t n, double keep,
                         double alpha);

void BlendScalar(std::uint8_t* out, const std::uint8_t* src, std::size_t n, double keep,
                 double alpha) {
  for (std::size_t i = 0; i < n; ++i) out[i] = TruncToByte(out[i] * keep + src[i] * alpha);
}

#if DRAVIK_WATERMARK_X86
// The same two products and one sum per byte as the scalar formula, four
// doubles at a time; the truncating conversion matches TruncToInt32 and the
// mask keeps the low 8 bits.
__attribute__((target("avx2"))) inline __m128i Blend4(__m128i o, __m128i s, __m256d keep,
                                                      __m256d alpha) {
  const __m256d od = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(o));
  const __m256d sd = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(s));
  return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(od, keep), _mm256_mul_pd(sd, alpha)));
}

__attribute__((target("avx2"))) void BlendAvx2(std::uint8_t* out, const std::uint8_t* src,
                                               std::size_t n, double keep, double alpha) {
  const __m256d vk = _mm256_set1_pd(keep);
  const __m256d va = _mm256_set1_pd(alpha);
  const __m128i low = _mm_set1_epi32(0xFF);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i r0 = _mm_and_si128(Blend4(o, s, vk, va), low);
    const __m128i r1 = _mm_and_si128(Blend4(_mm_srli_si128(o, 4), _mm_srli_si128(s, 4), vk, va), low);
    const __m128i r2 = _mm_and_si128(Blend4(_mm_srli_si128(o, 8), _mm_srli_si128(s, 8), vk, va), low);
    const __m128i r3 = _mm_and_si128(Blend4(_mm_srli_si128(o, 12), _mm_srli_si128(s, 12), vk, va), low);
    const __m128i packed = _mm_packus_epi16(_mm_packus_epi32(r0, r1), _mm_packus_epi32(r2, r3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
  BlendScalar(out + i, src + i, n - i, keep, alpha);
}
#endif

BlendFn SelectBlend() {
#if DRAVIK_WATERMARK_X86
  if (__builtin_cpu_supports("avx2")) return BlendAvx2;
#endif
  return BlendScalar;
}

const BlendFn g_blend = SelectBlend();

bool Overlap(const void* a, std::size_t an, const void* b, std::size_t bn) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a);
  const auto pb = reinterpret_cast<std::uintptr_t>(b);
  return an != 0 && bn != 0 && pa < pb + bn && pb < pa + an;
}

// Columns sampled per pass; the source offsets and one gathered row of the
// pass live on the stack.
constexpr std::int32_t kChunk = 1024;

}  // namespace

void Composite(const std::uint8_t* primary, const std::uint8_t* mark, std::uint8_t* out,
               std::size_t n, std::int32_t width, std::int32_t height, const Animation& a) {
  const std::size_t frameBytes = 3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Buffers shared between roles change what a later read sees; the plain
  // order of the formula decides then.
  if (Overlap(out, n, primary, n) || Overlap(out, n, mark, frameBytes)) {
    reference::Composite(primary, mark, out, n, width, height, a);
    return;
  }
  if (n != 0) std::memcpy(out, primary, n);
  const Layout l = Place(a, width, height);
  if (!l.draws) return;

  const std::size_t stride = 3 * static_cast<std::size_t>(width);
  // Unmirrored at full size the source row is read as it stands.
  const bool contiguous = l.sx == 1.0 && l.srcX0 == 0.0;
  std::int32_t offsets[kChunk];
  std::uint8_t gathered[3 * kChunk];
  // Every row repeats the same additions along x, so the offsets of a pass
  // serve all its rows; srcX carries on from one pass to the next.
  double srcX = l.srcX0;
  for (std::int32_t k0 = 0; k0 < l.w; k0 += kChunk) {
    const std::int32_t count = l.w - k0 < kChunk ? l.w - k0 : kChunk;
    if (!contiguous) {
      for (std::int32_t i = 0; i < count; ++i) {
        offsets[i] = 3 * SourceIndex(srcX, width);
        srcX += l.sx;
      }
    }
    const std::size_t bytes = 3 * static_cast<std::size_t>(count);
    double srcY = l.srcY0;
    for (std::int32_t j = 0; j < l.h; ++j) {
      const std::uint8_t* srcRow = mark + static_cast<std::size_t>(SourceIndex(srcY, height)) * stride;
      std::uint8_t* dst = out + static_cast<std::size_t>(l.y0 + j) * stride +
                          3 * static_cast<std::size_t>(l.x0 + k0);
      const std::uint8_t* src = srcRow + 3 * static_cast<std::size_t>(k0);
      if (!contiguous) {
        for (std::int32_t i = 0; i < count; ++i) {
          const std::uint8_t* p = srcRow + offsets[i];
          gathered[3 * i] = p[0];
          gathered[3 * i + 1] = p[1];
          gathered[3 * i + 2] = p[2];
        }
        src = gathered;
      }
      g_blend(dst, src, bytes, a.keep, a.alpha);
      srcY += l.sy;
    }
  }
}

}  // namespace dravik::watermark
