#include "watermark/kernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dravik/framework/arith.h"
#include "dravik/framework/crmath.h"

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
  a.cosX = crmath::Cos(2.0 * static_cast<double>(s.rotationX) * a.t * std::numbers::pi);
  a.cosY = crmath::Cos(2.0 * static_cast<double>(s.rotationY) * a.t * std::numbers::pi);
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
    const std::uint8_t* srcRow =
        mark + static_cast<std::size_t>(SourceIndex(srcY, height)) * stride;
    std::uint8_t* dst =
        out + static_cast<std::size_t>(l.y0 + j) * stride + 3 * static_cast<std::size_t>(l.x0);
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

// The weights of one call, and the formula's two products for every byte
// value: v x keep and s x alpha are the very doubles the formula forms, so
// trunc(vk[v] + sa[s]) is its result bit for bit.
struct Weights {
  double keep, alpha;
  const double* vk;  // v x keep, v = 0..255
  const double* sa;  // s x alpha, s = 0..255
  // Both weights within 0..1: the 15-bit fixed-point path applies.
  bool fixed;
  // Both weights whole multiples of 2^-15: its sums are exact, no byte
  // needs the doubles.
  bool exact15;
  std::int16_t keep15, alpha15;
  // The weights in units of 2^-30, below 2^30.
  std::int32_t keep30, alpha30;
  // Both whole multiples of 1/64 (0.25, 0.5, ...): v x keep64 + s x alpha64
  // is the exact sum in sixty-fourths and fits 16 bits.
  bool exact64;
  std::int8_t keep64, alpha64;
  // The difference step of the blend (below), when it applies.
  struct {
    bool usable, fromMark, checkDoubt;
    std::int16_t step;
    std::uint16_t carryAbove;
    std::uint16_t doubtShift, doubtWidth;
  } step;
};

// A fixed-point sum v x keep15 + s x alpha15 lies within 255 units of
// 2^-15 of the formula's sum (each weight is off by at most half a unit,
// the doubles' own rounding is far below a unit). Where its fraction is
// more than this margin away from a whole number, both truncate alike;
// bytes closer than that are taken from the products in doubles.
constexpr std::int32_t kMargin = 258;
constexpr double kUnit15 = 32768.0;
// The same bound in units of 2^-30.
constexpr std::int32_t kMargin30 = 258;
constexpr double kUnit30 = 1073741824.0;

Weights MakeWeights(double keep, double alpha, double* vk, double* sa) {
  Weights w{};
  w.keep = keep;
  w.alpha = alpha;
  w.vk = vk;
  w.sa = sa;
  for (int b = 0; b < 256; ++b) {
    vk[b] = b * keep;
    sa[b] = b * alpha;
  }
  // 1 itself does not fit a signed 16-bit weight; opacities within 2^-16 of
  // 0 or 1 take the byte-by-byte path, as do weights outside 0..1.
  const bool inRange = keep >= 0.0 && keep <= 1.0 && alpha >= 0.0 && alpha <= 1.0;
  if (!inRange) return w;
  const std::int32_t k15 = TruncToInt32(keep * kUnit15 + 0.5);
  const std::int32_t a15 = TruncToInt32(alpha * kUnit15 + 0.5);
  w.fixed = k15 < 32768 && a15 < 32768;
  w.keep15 = static_cast<std::int16_t>(w.fixed ? k15 : 0);
  w.alpha15 = static_cast<std::int16_t>(w.fixed ? a15 : 0);
  w.exact15 = w.fixed && k15 == keep * kUnit15 && a15 == alpha * kUnit15;
  if (w.fixed) {
    // Below 2^30, since both 15-bit weights are below 2^15.
    w.keep30 = TruncToInt32(keep * kUnit30 + 0.5);
    w.alpha30 = TruncToInt32(alpha * kUnit30 + 0.5);
    if (w.keep30 >= (1 << 30) || w.alpha30 >= (1 << 30)) w.fixed = false;
  }
  const std::int32_t k64 = TruncToInt32(keep * 64.0);
  const std::int32_t a64 = TruncToInt32(alpha * 64.0);
  // 64 does not fit a signed byte either.
  w.exact64 = k64 == keep * 64.0 && a64 == alpha * 64.0 && k64 < 64 && a64 < 64;
  w.keep64 = static_cast<std::int8_t>(k64);
  w.alpha64 = static_cast<std::int8_t>(a64);
  return w;
}

// out[i] = trunc(bg[i] x keep + s[i] x alpha); bg may be out itself.
using BlendFn = void (*)(const std::uint8_t* bg, const std::uint8_t* s, std::uint8_t* out,
                         std::size_t n, const Weights& w);

void BlendScalar(const std::uint8_t* bg, const std::uint8_t* s, std::uint8_t* out, std::size_t n,
                 const Weights& w) {
  for (std::size_t i = 0; i < n; ++i) out[i] = TruncToByte(w.vk[bg[i]] + w.sa[s[i]]);
}

// The bytes of one block whose fixed-point sums were too close to a whole
// number, redone from the products; v and s are the block's inputs, saved
// before the block was stored (bg may be out).
inline void Redo(std::uint32_t doubtful, const std::uint8_t* v, const std::uint8_t* s,
                 std::uint8_t* out, const Weights& w) {
  // Local copies: stores through out could otherwise alias the tables.
  const double* vk = w.vk;
  const double* sa = w.sa;
  while (doubtful != 0) {
    const int b = __builtin_ctz(doubtful);
    out[b] = TruncToByte(vk[v[b]] + sa[s[b]]);
    doubtful &= doubtful - 1;
  }
}

#if DRAVIK_WATERMARK_X86
// Sixteen bytes at a time in 15-bit fixed point with plain SSE2: one
// multiply-add of (v, s) word pairs per four sums.
void Blend15Sse2(const std::uint8_t* bg, const std::uint8_t* s, std::uint8_t* out, std::size_t n,
                 const Weights& w) {
  const __m128i weights =
      _mm_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(w.keep15) |
                                      static_cast<std::uint32_t>(static_cast<std::uint16_t>(w.alpha15))
                                          << 16));
  const __m128i zero = _mm_setzero_si128();
  // Exact sums need no margin, and must not be moved by one.
  const __m128i margin = _mm_set1_epi32(w.exact15 ? 0 : kMargin);
  const __m128i fraction = _mm_set1_epi32(0x7FFF);
  const __m128i window = _mm_set1_epi32(2 * kMargin);
  const __m128i low = _mm_set1_epi16(0xFF);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bg + i));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i a = _mm_unpacklo_epi8(v, sv);
    const __m128i b = _mm_unpackhi_epi8(v, sv);
    // The margin is added up front: a sum whose fraction lies outside the
    // window keeps its whole part, and the others are redone anyway.
    const __m128i x0 = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(a, zero), weights), margin);
    const __m128i x1 = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(a, zero), weights), margin);
    const __m128i x2 = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(b, zero), weights), margin);
    const __m128i x3 = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(b, zero), weights), margin);
    // Whole parts up to 510 (weights summing past 1); the low 8 bits are kept.
    const __m128i lo = _mm_and_si128(_mm_packs_epi32(_mm_srli_epi32(x0, 15), _mm_srli_epi32(x1, 15)), low);
    const __m128i hi = _mm_and_si128(_mm_packs_epi32(_mm_srli_epi32(x2, 15), _mm_srli_epi32(x3, 15)), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    if (w.exact15) continue;
    const __m128i d0 = _mm_cmpgt_epi32(window, _mm_and_si128(x0, fraction));
    const __m128i d1 = _mm_cmpgt_epi32(window, _mm_and_si128(x1, fraction));
    const __m128i d2 = _mm_cmpgt_epi32(window, _mm_and_si128(x2, fraction));
    const __m128i d3 = _mm_cmpgt_epi32(window, _mm_and_si128(x3, fraction));
    const auto doubtful = static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_packs_epi16(_mm_packs_epi32(d0, d1), _mm_packs_epi32(d2, d3))));
    if (doubtful != 0) {
      alignas(16) std::uint8_t vb[16], sb[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(vb), v);
      _mm_store_si128(reinterpret_cast<__m128i*>(sb), sv);
      Redo(doubtful, vb, sb, out + i, w);
    }
  }
  BlendScalar(bg + i, s + i, out + i, n - i, w);
}

// The same thirty-two bytes at a time. Unpacking and packing stay within
// each 128-bit half, so the bytes come out in their own order.
__attribute__((target("avx2"))) void Blend15Avx2(const std::uint8_t* bg, const std::uint8_t* s,
                                                 std::uint8_t* out, std::size_t n,
                                                 const Weights& w) {
  const __m256i weights =
      _mm256_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(w.keep15) |
                                         static_cast<std::uint32_t>(static_cast<std::uint16_t>(w.alpha15))
                                             << 16));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i margin = _mm256_set1_epi32(w.exact15 ? 0 : kMargin);
  const __m256i fraction = _mm256_set1_epi32(0x7FFF);
  const __m256i window = _mm256_set1_epi32(2 * kMargin);
  const __m256i low = _mm256_set1_epi16(0xFF);
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bg + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i a = _mm256_unpacklo_epi8(v, sv);
    const __m256i b = _mm256_unpackhi_epi8(v, sv);
    const __m256i x0 =
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(a, zero), weights), margin);
    const __m256i x1 =
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi8(a, zero), weights), margin);
    const __m256i x2 =
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(b, zero), weights), margin);
    const __m256i x3 =
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi8(b, zero), weights), margin);
    const __m256i lo = _mm256_and_si256(
        _mm256_packs_epi32(_mm256_srli_epi32(x0, 15), _mm256_srli_epi32(x1, 15)), low);
    const __m256i hi = _mm256_and_si256(
        _mm256_packs_epi32(_mm256_srli_epi32(x2, 15), _mm256_srli_epi32(x3, 15)), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    if (w.exact15) continue;
    const __m256i d0 = _mm256_cmpgt_epi32(window, _mm256_and_si256(x0, fraction));
    const __m256i d1 = _mm256_cmpgt_epi32(window, _mm256_and_si256(x1, fraction));
    const __m256i d2 = _mm256_cmpgt_epi32(window, _mm256_and_si256(x2, fraction));
    const __m256i d3 = _mm256_cmpgt_epi32(window, _mm256_and_si256(x3, fraction));
    const auto doubtful = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_packs_epi16(_mm256_packs_epi32(d0, d1), _mm256_packs_epi32(d2, d3))));
    if (doubtful != 0) {
      alignas(32) std::uint8_t vb[32], sb[32];
      _mm256_store_si256(reinterpret_cast<__m256i*>(vb), v);
      _mm256_store_si256(reinterpret_cast<__m256i*>(sb), sv);
      Redo(doubtful, vb, sb, out + i, w);
    }
  }
  BlendScalar(bg + i, s + i, out + i, n - i, w);
}

// Thirty-two bytes at a time in 30-bit fixed point, as two 15-bit limbs per
// weight: one multiply-add of (v, s) word pairs per limb and four sums. Its
// sums lie within 255 units of 2^-30 of the formula's, so only sums within
// a few millionths of a whole number go to the doubles: opacities that
// come from frame times are a hair away from simple fractions, and at 15
// bits a tenth of the bytes of an opacity near 0.7 would look doubtful.
__attribute__((target("avx2"))) inline __m256i WeightPair(std::int32_t k, std::int32_t a) {
  return _mm256_set1_epi32(
      static_cast<int>(static_cast<std::uint32_t>(k) | static_cast<std::uint32_t>(a) << 16));
}

// Whole parts and doubt of eight (v, s) word pairs. The margin is added up
// front, so a sum outside the window keeps its whole part.
__attribute__((target("avx2"))) inline void Sums30(__m256i pairs, __m256i high, __m256i lowWeights,
                                                   __m256i limb, __m256i& whole, __m256i& doubt) {
  const __m256i l = _mm256_add_epi32(_mm256_madd_epi16(pairs, lowWeights),
                                     _mm256_set1_epi32(kMargin30));
  const __m256i y = _mm256_add_epi32(_mm256_madd_epi16(pairs, high), _mm256_srli_epi32(l, 15));
  whole = _mm256_srli_epi32(y, 15);
  // The 30-bit fraction, high limb over low, against the window: a wider
  // one would take in the many sums that opacities a hair away from simple
  // fractions put a few millionths from a whole number.
  const __m256i f = _mm256_or_si256(_mm256_slli_epi32(y, 17), _mm256_and_si256(l, limb));
  const __m256i window = _mm256_set1_epi32(2 * kMargin30 - 1);
  doubt = _mm256_cmpeq_epi32(_mm256_min_epu32(f, window), f);
}

// Wrap: the weights may sum past 1, so whole parts past 255 keep their low
// 8 bits; otherwise no whole part exceeds 255 and packing saturates nothing.
template <bool Wrap>
__attribute__((target("avx2"))) void Blend30Avx2(const std::uint8_t* bg, const std::uint8_t* s,
                                                 std::uint8_t* out, std::size_t n,
                                                 const Weights& w) {
  const __m256i high = WeightPair(w.keep30 >> 15, w.alpha30 >> 15);
  const __m256i lowWeights = WeightPair(w.keep30 & 0x7FFF, w.alpha30 & 0x7FFF);
  const __m256i limb = _mm256_set1_epi32(0x7FFF);
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bg + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i a = _mm256_unpacklo_epi8(v, sv);
    const __m256i b = _mm256_unpackhi_epi8(v, sv);
    __m256i q0, q1, q2, q3, d0, d1, d2, d3;
    Sums30(_mm256_unpacklo_epi8(a, zero), high, lowWeights, limb, q0, d0);
    Sums30(_mm256_unpackhi_epi8(a, zero), high, lowWeights, limb, q1, d1);
    Sums30(_mm256_unpacklo_epi8(b, zero), high, lowWeights, limb, q2, d2);
    Sums30(_mm256_unpackhi_epi8(b, zero), high, lowWeights, limb, q3, d3);
    __m256i lo = _mm256_packs_epi32(q0, q1);
    __m256i hi = _mm256_packs_epi32(q2, q3);
    if constexpr (Wrap) {
      lo = _mm256_and_si256(lo, _mm256_set1_epi16(0xFF));
      hi = _mm256_and_si256(hi, _mm256_set1_epi16(0xFF));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    const auto doubtful = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_packs_epi16(_mm256_packs_epi32(d0, d1), _mm256_packs_epi32(d2, d3))));
    if (doubtful != 0) {
      alignas(32) std::uint8_t vb[32], sb[32];
      _mm256_store_si256(reinterpret_cast<__m256i*>(vb), v);
      _mm256_store_si256(reinterpret_cast<__m256i*>(sb), sv);
      Redo(doubtful, vb, sb, out + i, w);
    }
  }
  BlendScalar(bg + i, s + i, out + i, n - i, w);
}

// Thirty-two bytes at a time in sixty-fourths: one multiply-add of byte
// pairs per sixteen results, exact because the weights are.
__attribute__((target("avx2"))) void Blend64Avx2(const std::uint8_t* bg, const std::uint8_t* s,
                                                 std::uint8_t* out, std::size_t n,
                                                 const Weights& w) {
  const __m256i weights = _mm256_set1_epi16(
      static_cast<short>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(w.keep64)) |
                         static_cast<std::uint16_t>(static_cast<std::uint8_t>(w.alpha64)) << 8));
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bg + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i lo =
        _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(v, sv), weights), 6);
    const __m256i hi =
        _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(v, sv), weights), 6);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  BlendScalar(bg + i, s + i, out + i, n - i, w);
}
#endif

// With keep + alpha within 2^-50 of 1 the formula's sum is v + (s - v) x
// alpha to within 2^-42, and the doubles round it by at most 2^-44. Where
// the difference d = s - v puts d x alpha more than 2^-40 from a whole
// number, the byte is v + floor(d x alpha): a function of d alone, which one
// 16-bit step and an offset reproduce exactly for all such differences
// (found and checked per call, not assumed). The other differences, which
// opacities at simple fractions (0.7, 0.3) have, and s = v where a v
// blended with itself may not give v, are doubtful: their low products fall
// in a narrow window, and the bytes found there are redone in doubles.
// fromMark: s + floor(d x (alpha - 1)), whose step fits 16 bits for
// alpha > 0.5; carryAbove: 65535 - offset, a low product above it carries;
// doubtShift, doubtWidth: the window, as low product + shift <= width.
using Step = decltype(Weights::step);

Step FindStep(const Weights& w) {
  Step st{};
  if (!w.fixed) return st;
  // keep + alpha, exactly, as a sum and its rounding error.
  const double sum = w.keep + w.alpha;
  const double back = sum - w.keep;
  const double err = (w.keep - (sum - back)) + (w.alpha - back);
  if (!(std::fabs(sum - 1.0) <= 0x1p-51 && std::fabs(err) <= 0x1p-51)) return st;
  // alpha = m x 2^-shift with m a 53-bit integer; d x m fits 61 bits.
  int e = 0;
  const double mant = std::frexp(w.alpha, &e);
  const int shift = 53 - e;
  if (shift > 62) return st;
  const auto m = static_cast<std::uint64_t>(std::ldexp(mant, 53));
  const std::uint64_t one = std::uint64_t{1} << shift;
  const std::uint64_t near = std::uint64_t{1} << (shift - 40);
  std::int32_t floors[511];  // floor(d x alpha) at d + 255
  bool doubt[511] = {};
  floors[255] = 0;
  for (int v = 0; v < 256; ++v) {
    if (TruncToByte(w.vk[v] + w.sa[v]) != v) doubt[255] = true;
  }
  for (std::int32_t d = 1; d <= 255; ++d) {
    const std::uint64_t p = static_cast<std::uint64_t>(d) * m;
    const std::uint64_t r = p & (one - 1);
    doubt[255 + d] = doubt[255 - d] = r <= near || one - r <= near;
    floors[255 + d] = static_cast<std::int32_t>(p >> shift);
    floors[255 - d] = -static_cast<std::int32_t>((p + one - 1) >> shift);
  }
  st.fromMark = w.alpha > 0.5;
  const double slope = st.fromMark ? w.alpha - 1.0 : w.alpha;  // both exact
  const auto nearest = static_cast<std::int32_t>(std::lround(slope * 65536.0));
  std::int64_t a = 0, b = 0;
  for (std::int32_t delta : {0, -1, 1, -2, 2, -3, 3}) {
    a = nearest + delta;
    if (a < -32768 || a > 32767) continue;
    // floor((d x a + b) / 2^16) must equal each floor: b within [lo, hi).
    std::int64_t lo = 0, hi = 65536;
    for (std::int32_t d = -255; d <= 255; ++d) {
      if (doubt[255 + d]) continue;
      const std::int64_t g = floors[255 + d] - (st.fromMark ? d : 0);
      lo = std::max(lo, g * 65536 - d * a);
      hi = std::min(hi, (g + 1) * 65536 - d * a);
    }
    if (lo < hi) {
      st.usable = true;
      b = lo;
      break;
    }
  }
  if (!st.usable) return st;
  st.step = static_cast<std::int16_t>(a);
  st.carryAbove = static_cast<std::uint16_t>(65535 - b);
  // The window of the doubtful differences' low products, around the
  // first of them.
  std::int32_t centre = -1, low = 0, high = 0;
  for (std::int32_t d = -255; d <= 255; ++d) {
    if (!doubt[255 + d]) continue;
    const auto product = static_cast<std::int32_t>((d * a + b) & 0xFFFF);
    if (centre < 0) centre = product;
    const auto offset = static_cast<std::int16_t>(static_cast<std::uint16_t>(product - centre));
    low = std::min<std::int32_t>(low, offset);
    high = std::max<std::int32_t>(high, offset);
  }
  if (centre >= 0) {
    // A wide window would send many sure bytes to the doubles as well.
    if (high - low > 2048) {
      st.usable = false;
      return st;
    }
    st.checkDoubt = true;
    st.doubtShift = static_cast<std::uint16_t>(b - (centre + low));
    st.doubtWidth = static_cast<std::uint16_t>(high - low);
  }
  return st;
}

#if DRAVIK_WATERMARK_X86
template <bool FromMark, bool CheckDoubt>
void BlendStepSse2(const std::uint8_t* bg, const std::uint8_t* s, std::uint8_t* out, std::size_t n,
                   const Weights& w) {
  const __m128i step = _mm_set1_epi16(w.step.step);
  const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i above = _mm_set1_epi16(static_cast<short>(w.step.carryAbove ^ 0x8000));
  const __m128i shift = _mm_set1_epi16(static_cast<short>(w.step.doubtShift));
  const __m128i width = _mm_set1_epi16(static_cast<short>(w.step.doubtWidth ^ 0x8000));
  const __m128i zero = _mm_setzero_si128();
  // base + floor((d x step + offset) / 2^16) on eight differences: the high
  // product plus the carry of the low product and the offset; `sure` marks
  // low products outside the window.
  const auto eight = [&](__m128i v, __m128i sv, __m128i& sure) {
    const __m128i d = _mm_sub_epi16(sv, v);
    const __m128i product = _mm_mullo_epi16(d, step);
    const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(product, flip), above);
    if constexpr (CheckDoubt)
      sure = _mm_cmpgt_epi16(_mm_xor_si128(_mm_add_epi16(product, shift), flip), width);
    return _mm_add_epi16(FromMark ? sv : v, _mm_sub_epi16(_mm_mulhi_epi16(d, step), carry));
  };
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bg + i));
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i sureLo = zero, sureHi = zero;
    const __m128i lo = eight(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi8(sv, zero), sureLo);
    const __m128i hi = eight(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi8(sv, zero), sureHi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    if constexpr (CheckDoubt) {
      const auto doubtful =
          ~static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(sureLo, sureHi))) & 0xFFFF;
      if (doubtful != 0) {
        alignas(16) std::uint8_t vb[16], sb[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(vb), v);
        _mm_store_si128(reinterpret_cast<__m128i*>(sb), sv);
        Redo(doubtful, vb, sb, out + i, w);
      }
    }
  }
  BlendScalar(bg + i, s + i, out + i, n - i, w);
}

// The same on sixteen differences.
template <bool FromMark, bool CheckDoubt>
__attribute__((target("avx2"))) inline __m256i StepAvx2(__m256i v, __m256i sv, __m256i step,
                                                        __m256i above, __m256i shift,
                                                        __m256i width, __m256i& sure) {
  const __m256i flip = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i d = _mm256_sub_epi16(sv, v);
  const __m256i product = _mm256_mullo_epi16(d, step);
  const __m256i carry = _mm256_cmpgt_epi16(_mm256_xor_si256(product, flip), above);
  if constexpr (CheckDoubt)
    sure = _mm256_cmpgt_epi16(_mm256_xor_si256(_mm256_add_epi16(product, shift), flip), width);
  return _mm256_add_epi16(FromMark ? sv : v, _mm256_sub_epi16(_mm256_mulhi_epi16(d, step), carry));
}

template <bool FromMark, bool CheckDoubt>
__attribute__((target("avx2"))) void BlendStepAvx2(const std::uint8_t* bg, const std::uint8_t* s,
                                                   std::uint8_t* out, std::size_t n,
                                                   const Weights& w) {
  const __m256i step = _mm256_set1_epi16(w.step.step);
  const __m256i above = _mm256_set1_epi16(static_cast<short>(w.step.carryAbove ^ 0x8000));
  const __m256i shift = _mm256_set1_epi16(static_cast<short>(w.step.doubtShift));
  const __m256i width = _mm256_set1_epi16(static_cast<short>(w.step.doubtWidth ^ 0x8000));
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bg + i));
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    // Unpacking and packing within each 128-bit half keep the byte order.
    __m256i sureLo = zero, sureHi = zero;
    const __m256i lo = StepAvx2<FromMark, CheckDoubt>(
        _mm256_unpacklo_epi8(v, zero), _mm256_unpacklo_epi8(sv, zero), step, above, shift, width,
        sureLo);
    const __m256i hi = StepAvx2<FromMark, CheckDoubt>(
        _mm256_unpackhi_epi8(v, zero), _mm256_unpackhi_epi8(sv, zero), step, above, shift, width,
        sureHi);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    if constexpr (CheckDoubt) {
      const auto doubtful =
          ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(sureLo, sureHi)));
      if (doubtful != 0) {
        alignas(32) std::uint8_t vb[32], sb[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(vb), v);
        _mm256_store_si256(reinterpret_cast<__m256i*>(sb), sv);
        Redo(doubtful, vb, sb, out + i, w);
      }
    }
  }
  BlendScalar(bg + i, s + i, out + i, n - i, w);
}
#endif

// Chosen once at load; the feature query may run before the runtime's own
// initialisers, hence the explicit init.
const bool g_hasAvx2 = [] {
#if DRAVIK_WATERMARK_X86
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}();
// Tests switch the vector level while other threads may be compositing.
std::atomic<bool> g_avx2{g_hasAvx2};
bool UseAvx2() { return g_avx2.load(std::memory_order_relaxed); }

BlendFn SelectBlend(const Weights& w) {
#if DRAVIK_WATERMARK_X86
  if (UseAvx2() && w.exact64) return Blend64Avx2;
  if (w.step.usable) {
    using Fn = BlendFn;
    static constexpr Fn kSse2[2][2] = {{BlendStepSse2<false, false>, BlendStepSse2<false, true>},
                                       {BlendStepSse2<true, false>, BlendStepSse2<true, true>}};
    static constexpr Fn kAvx2[2][2] = {{BlendStepAvx2<false, false>, BlendStepAvx2<false, true>},
                                       {BlendStepAvx2<true, false>, BlendStepAvx2<true, true>}};
    return (UseAvx2() ? kAvx2 : kSse2)[w.step.fromMark][w.step.checkDoubt];
  }
  if (w.fixed) {
    if (!UseAvx2()) return Blend15Sse2;
    if (w.exact15) return Blend15Avx2;
    return w.keep30 + w.alpha30 > (1 << 30) ? Blend30Avx2<true> : Blend30Avx2<false>;
  }
#endif
  return BlendScalar;
}

bool Overlap(const void* a, std::size_t an, const void* b, std::size_t bn) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a);
  const auto pb = reinterpret_cast<std::uintptr_t>(b);
  return an != 0 && bn != 0 && pa < pb + bn && pb < pa + an;
}

// Columns sampled per pass; the tables of a pass live on the stack (about
// 60 KB). Rectangles up to 2048 pixels wide take one pass.
constexpr std::int32_t kChunk = 2048;

using CopyFn = void (*)(std::uint8_t* out, const std::uint8_t* in, std::size_t n);

void CopyPlain(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
  if (n != 0) std::memcpy(out, in, n);
}

#if DRAVIK_WATERMARK_X86
// The background pieces in plain vector moves: the C library's copy takes
// its string-move path for some of these sizes, which is slow on some
// processors.
__attribute__((target("avx2"))) void CopyAvx2(std::uint8_t* out, const std::uint8_t* in,
                                              std::size_t n) {
  if (n < 64) {
    if (n != 0) std::memcpy(out, in, n);
    return;
  }
  // One unaligned head, then stores aligned to 32 bytes so that none
  // splits a cache line, then one unaligned tail ending at n.
  const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + n - 32));
  std::size_t i = 32 - (reinterpret_cast<std::uintptr_t>(out) & 31);
  for (; i + 128 <= n; i += 128) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 64));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 96));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + i + 32), b);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + i + 64), c);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + i + 96), d);
  }
  for (; i + 32 <= n; i += 32) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + i),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), head);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n - 32), tail);
}
#endif

CopyFn SelectCopy() {
#if DRAVIK_WATERMARK_X86
  if (UseAvx2()) return CopyAvx2;
#endif
  return CopyPlain;
}

#if DRAVIK_WATERMARK_X86
// One load and one byte shuffle per group of pixels. Each store writes 16
// bytes of which the group's pixels come first; the next group's store
// overwrites the rest, and the run has 16 bytes of slack for the last.
// A free, out-of-line function: written as a member of the sampler, its
// call was dropped by g++ 12 at -O1 and above.
// At HD sizes this loop waits on the source rows' memory, not on its
// shuffles: 32-byte groups (a lane swap, two shuffles and a blend, about
// half as many groups) took the same share of the frame step, and
// prefetching the row two ahead, or into L2, or the primary's rows, or
// streaming the background stores past the cache gained nothing or lost.
__attribute__((target("avx2"), noinline)) void GatherGroups(
    const std::uint8_t* src, const std::uint8_t* next, const std::int8_t (*masks)[16],
    const std::int32_t* bases, const std::int32_t* dsts, std::int32_t groups, std::uint8_t* run) {
  for (std::int32_t g = 0; g < groups; ++g) {
    __builtin_prefetch(next + bases[g]);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + bases[g]));
    const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[g]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(run + dsts[g]), _mm_shuffle_epi8(bytes, mask));
  }
}
#endif

// Collects the sampled pixels of one source row into a contiguous run.
// Every row samples the same columns, so the pass's tables are built once:
// the byte offset of each sampled pixel, and groups of up to five pixels
// that lie within 16 bytes of each other, each taken with one load and one
// byte shuffle.
class Sampler {
 public:
  Sampler(const std::uint8_t* mark, std::int32_t width, std::int32_t height, bool contiguous)
      : m_mark(mark),
        m_stride(3 * static_cast<std::size_t>(width)),
        m_frameBytes(m_stride * static_cast<std::size_t>(height)),
        m_height(height),
        m_contiguous(contiguous) {}

  bool contiguous() const { return m_contiguous; }
  std::int32_t* offsets() { return m_offsets; }

  // After offsets()[0..count) are filled (or for a contiguous pass).
  void Prepare(std::int32_t k0, std::int32_t count) {
    m_k0 = k0;
    m_count = count;
    if (m_contiguous) return;
    m_groups = 0;
    for (std::int32_t i = 0; i < count;) {
      std::int32_t lo = m_offsets[i], hi = m_offsets[i], end = i + 1;
      while (end < count && end - i < 5) {
        const std::int32_t nlo = m_offsets[end] < lo ? m_offsets[end] : lo;
        const std::int32_t nhi = m_offsets[end] > hi ? m_offsets[end] : hi;
        if (nhi - nlo + 3 > 16) break;
        lo = nlo;
        hi = nhi;
        ++end;
      }
      const std::int32_t g = m_groups++;
      m_base[g] = lo;
      m_dst[g] = 3 * i;
      std::memset(m_mask[g], 0x80, sizeof m_mask[g]);  // shuffles in zeros
      for (std::int32_t p = i; p < end; ++p) {
        for (int c = 0; c < 3; ++c)
          m_mask[g][3 * (p - i) + c] = static_cast<std::int8_t>(m_offsets[p] - lo + c);
      }
      if (lo > m_maxBase) m_maxBase = lo;
      i = end;
    }
  }

  const std::uint8_t* RowAt(double srcY) const {
    return m_mark + static_cast<std::size_t>(SourceIndex(srcY, m_height)) * m_stride;
  }

  // The pass's sampled pixels of the source row at srcY; `next` is the
  // source row that follows, fetched into the cache on the way, since rows
  // far apart defeat the hardware's own prefetching.
  const std::uint8_t* Row(double srcY, const std::uint8_t* next) {
    const std::uint8_t* src = RowAt(srcY);
    if (m_contiguous) return src + 3 * static_cast<std::size_t>(m_k0);
#if DRAVIK_WATERMARK_X86
    // A group's 16-byte load must end inside the frame.
    if (UseAvx2() &&
        static_cast<std::size_t>(src - m_mark) + static_cast<std::size_t>(m_maxBase) + 16 <=
            m_frameBytes) {
      GatherGroups(src, next, m_mask, m_base, m_dst, m_groups, m_gathered);
      return m_gathered;
    }
#endif
    for (std::int32_t i = 0; i < m_count; ++i)
      std::memcpy(m_gathered + 3 * i, src + m_offsets[i], 3);
    return m_gathered;
  }

 private:
  const std::uint8_t* m_mark;
  std::size_t m_stride;
  std::size_t m_frameBytes;
  std::int32_t m_height;
  bool m_contiguous;
  std::int32_t m_k0 = 0;
  std::int32_t m_count = 0;
  std::int32_t m_groups = 0;
  std::int32_t m_maxBase = 0;
  std::int32_t m_offsets[kChunk];
  // Per group: its shuffle, the offset of its 16 bytes in the row and of
  // its first pixel in the run.
  alignas(16) std::int8_t m_mask[kChunk][16];
  std::int32_t m_base[kChunk];
  std::int32_t m_dst[kChunk];
  std::uint8_t m_gathered[3 * kChunk + 16];
};

}  // namespace

bool AllowAvx2(bool allow) {
  return g_avx2.exchange(allow && g_hasAvx2, std::memory_order_relaxed);
}

void Composite(const std::uint8_t* primary, const std::uint8_t* mark, std::uint8_t* out,
               std::size_t n, std::int32_t width, std::int32_t height, const Animation& a) {
  const std::size_t frameBytes =
      3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Buffers shared between roles change what a later read sees; the plain
  // order of the formula decides then.
  if (Overlap(out, n, primary, n) || Overlap(out, n, mark, frameBytes)) {
    reference::Composite(primary, mark, out, n, width, height, a);
    return;
  }
  const Layout l = Place(a, width, height);
  if (!l.draws) {
    if (n != 0) std::memcpy(out, primary, n);
    return;
  }

  double vk[256], sa[256];
  Weights w = MakeWeights(a.keep, a.alpha, vk, sa);
  if (!w.exact64) w.step = FindStep(w);
  const BlendFn blend = SelectBlend(w);
  const CopyFn copy = SelectCopy();
  const std::size_t stride = 3 * static_cast<std::size_t>(width);
  Sampler sampler(mark, width, height, l.sx == 1.0 && l.srcX0 == 0.0);
  // Every row repeats the same additions along x, so the offsets of a pass
  // serve all its rows; srcX carries on from one pass to the next.
  double srcX = l.srcX0;
  auto preparePass = [&](std::int32_t k0, std::int32_t count) {
    if (!sampler.contiguous()) {
      std::int32_t* offsets = sampler.offsets();
      for (std::int32_t i = 0; i < count; ++i) {
        offsets[i] = 3 * SourceIndex(srcX, width);
        srcX += l.sx;
      }
    }
    sampler.Prepare(k0, count);
  };
  const std::size_t left = 3 * static_cast<std::size_t>(l.x0);
  const std::size_t top = static_cast<std::size_t>(l.y0) * stride;

  if (l.w <= kChunk) {
    // One pass: each output row of the rectangle is copied around the
    // rectangle and blended inside it straight from the primary, so every
    // output byte is written once.
    preparePass(0, l.w);
    const std::size_t inside = 3 * static_cast<std::size_t>(l.w);
    copy(out, primary, top);
    double srcY = l.srcY0;
    for (std::int32_t j = 0; j < l.h; ++j) {
      const std::size_t row = top + static_cast<std::size_t>(j) * stride;
      copy(out + row, primary + row, left);
      blend(primary + row + left, sampler.Row(srcY, sampler.RowAt(srcY + l.sy)), out + row + left,
            inside, w);
      copy(out + row + left + inside, primary + row + left + inside, stride - left - inside);
      srcY += l.sy;
    }
    const std::size_t bottom = top + static_cast<std::size_t>(l.h) * stride;
    copy(out + bottom, primary + bottom, n - bottom);
    return;
  }

  // Rectangles wider than a pass: the background first, then the passes.
  std::memcpy(out, primary, n);
  for (std::int32_t k0 = 0; k0 < l.w; k0 += kChunk) {
    const std::int32_t count = l.w - k0 < kChunk ? l.w - k0 : kChunk;
    preparePass(k0, count);
    double srcY = l.srcY0;
    for (std::int32_t j = 0; j < l.h; ++j) {
      std::uint8_t* dst = out + top + static_cast<std::size_t>(j) * stride + left +
                          3 * static_cast<std::size_t>(k0);
      blend(dst, sampler.Row(srcY, sampler.RowAt(srcY + l.sy)), dst,
            3 * static_cast<std::size_t>(count), w);
      srcY += l.sy;
    }
  }
}

}  // namespace dravik::watermark
