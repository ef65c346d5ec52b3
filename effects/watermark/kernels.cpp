#include "watermark/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "vectors/bytes.h"
#include "vectors/watermark_ops.h"
#include "dravik/numeric/arith.h"
#include "dravik/numeric/crmath.h"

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

// Where a frame's rows lie: `step` bytes from row i to row i + 1 (negative
// where row 0 lies last in memory), each of `rowBytes`; `whole` when they
// are one span, which the bytes past the last row continue.
struct RowLayout {
  std::ptrdiff_t step;
  std::size_t rowBytes;
  bool whole;

  std::ptrdiff_t At(std::int32_t row) const { return row * step; }
  // One past the frame's last byte in memory.
  const std::uint8_t* End(const std::uint8_t* frame, std::int32_t height) const {
    return frame + (step > 0 ? At(height - 1) : 0) + static_cast<std::ptrdiff_t>(rowBytes);
  }
  // The frame's first byte in memory.
  const std::uint8_t* Begin(const std::uint8_t* frame, std::int32_t height) const {
    return frame + (step < 0 ? At(height - 1) : 0);
  }
};

RowLayout LayoutOf(std::int32_t width, std::ptrdiff_t stride) {
  const auto rowBytes = 3 * static_cast<std::ptrdiff_t>(width);
  const std::ptrdiff_t step = stride != 0 ? stride : rowBytes;
  return {step, static_cast<std::size_t>(rowBytes), step == rowBytes};
}

namespace reference {

void Composite(const std::uint8_t* primary, const std::uint8_t* mark, std::uint8_t* out,
               std::size_t n, std::int32_t width, std::int32_t height, const Animation& a,
               std::ptrdiff_t stride) {
  const RowLayout rows = LayoutOf(width, stride);
  if (rows.whole) {
    // Whole pixels, and the bytes of a trailing partial one, never past n.
    for (std::size_t i = 0; i < n; i += 3) {
      for (std::size_t c = 0; c < 3 && i + c < n; ++c) out[i + c] = primary[i + c];
    }
  } else {
    for (std::int32_t i = 0; i < height; ++i) {
      for (std::size_t c = 0; c < rows.rowBytes; ++c) out[rows.At(i) + c] = primary[rows.At(i) + c];
    }
  }
  const Layout l = Place(a, width, height);
  if (!l.draws) return;
  double srcY = l.srcY0;
  for (std::int32_t j = 0; j < l.h; ++j) {
    const std::uint8_t* srcRow = mark + rows.At(SourceIndex(srcY, height));
    std::uint8_t* dst = out + rows.At(l.y0 + j) + 3 * static_cast<std::ptrdiff_t>(l.x0);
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

// The weights of one call (see vectors::BlendWeights).
using Weights = vectors::BlendWeights;
using vectors::BlendFn;

// A fixed-point sum v x keep15 + s x alpha15 lies within 255 units of
// 2^-15 of the formula's sum (each weight is off by at most half a unit,
// the doubles' own rounding is far below a unit). Where its fraction is
// more than this margin away from a whole number, both truncate alike;
// bytes closer than that are taken from the products in doubles.
// (vectors::kBlendMargin.) The same bound holds in units of 2^-30.
constexpr double kUnit15 = 32768.0;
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

void BlendScalar(const std::uint8_t* bg, const std::uint8_t* s, std::uint8_t* out, std::size_t n,
                 const Weights& w) {
  for (std::size_t i = 0; i < n; ++i) out[i] = TruncToByte(w.vk[bg[i]] + w.sa[s[i]]);
}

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

// The blend kind for these weights at this level; -1 for byte by byte.
int SelectKind(const vectors::WatermarkOps& ops, const Weights& w) {
  if (ops.blend64 && w.exact64) return vectors::kBlend64;
  if (w.step.usable && ops.blendStep[0][0]) {
    return vectors::kBlendStep + (w.step.fromMark ? 1 : 0) + (w.step.checkDoubt ? 2 : 0);
  }
  if (w.fixed && ops.blend15) {
    if (!ops.blend30[0] || w.exact15) return vectors::kBlend15;
    return w.keep30 + w.alpha30 > (1 << 30) ? vectors::kBlend30Wrap : vectors::kBlend30;
  }
  return -1;
}

BlendFn BlendOf(const vectors::WatermarkOps& ops, int kind) {
  switch (kind) {
    case vectors::kBlend15: return ops.blend15;
    case vectors::kBlend30: return ops.blend30[0];
    case vectors::kBlend30Wrap: return ops.blend30[1];
    case vectors::kBlend64: return ops.blend64;
    case -1: return BlendScalar;
    default: {
      const int step = kind - vectors::kBlendStep;
      return ops.blendStep[step & 1][step >> 1];
    }
  }
}

bool Overlap(const void* a, std::size_t an, const void* b, std::size_t bn) {
  const auto pa = reinterpret_cast<std::uintptr_t>(a);
  const auto pb = reinterpret_cast<std::uintptr_t>(b);
  return an != 0 && bn != 0 && pa < pb + bn && pb < pa + an;
}

// Rows [r0, r1) of the frame's output, with the bytes past its last row
// when the band ends there: each band writes its own rows exactly as the
// whole frame's run does.
struct Band {
  std::int32_t r0, r1, height;
  RowLayout rows;
  std::size_t n;
  bool stream;  // the frame's copies go past the cache

  void Rows(const vectors::Ops& ops, std::uint8_t* out, const std::uint8_t* primary,
            std::int32_t from, std::int32_t to) const {
    from = std::max(from, r0);
    to = std::min(to, r1);
    if (to <= from) return;
    if (rows.whole) {
      const std::ptrdiff_t at = rows.At(from);
      vectors::CopyBytes(ops, out + at, primary + at,
                         static_cast<std::size_t>(to - from) * rows.rowBytes, stream);
      return;
    }
    for (std::int32_t i = from; i < to; ++i) {
      vectors::CopyBytes(ops, out + rows.At(i), primary + rows.At(i), rows.rowBytes, stream);
    }
  }
  // The background rows above the rectangle (lower rows) and those below it
  // with the bytes past the frame.
  void Above(const vectors::Ops& ops, std::uint8_t* out, const std::uint8_t* primary,
             const Layout& l) const {
    Rows(ops, out, primary, 0, l.y0);
  }
  void Below(const vectors::Ops& ops, std::uint8_t* out, const std::uint8_t* primary,
             const Layout& l) const {
    Rows(ops, out, primary, l.y0 + l.h, height);
    const std::size_t frame = static_cast<std::size_t>(height) * rows.rowBytes;
    if (rows.whole && r1 == height && n > frame) {
      vectors::CopyBytes(ops, out + frame, primary + frame, n - frame, stream);
    }
  }
  // The band's first rectangle row, with srcY carried to it by the very
  // additions one pass from the rectangle's first row makes.
  std::int32_t RectangleBegin(const Layout& l, double* srcY) const {
    const std::int32_t j0 = std::clamp(r0 - l.y0, 0, l.h);
    for (std::int32_t j = 0; j < j0; ++j) *srcY += l.sy;
    return j0;
  }
  std::int32_t RectangleEnd(const Layout& l) const { return std::clamp(r1 - l.y0, 0, l.h); }
  // The whole band as a span of bytes.
  void Whole(std::uint8_t* out, const std::uint8_t* primary) const {
    if (!rows.whole) return Rows(vectors::CurrentOps(), out, primary, r0, r1);
    const std::size_t from = static_cast<std::size_t>(r0) * rows.rowBytes;
    const std::size_t to = r1 == height ? n : static_cast<std::size_t>(r1) * rows.rowBytes;
    if (to <= from) return;
    if (stream) {
      vectors::CopyBytes(vectors::CurrentOps(), out + from, primary + from, to - from, true);
    } else {
      std::memcpy(out + from, primary + from, to - from);
    }
  }
};

// Columns sampled per pass; the tables of a pass live on the stack (about
// 60 KB). Rectangles up to 2048 pixels wide take one pass.
constexpr std::int32_t kChunk = 2048;

// The rectangle in one pass of whole rows where the level gathers and
// blends together: every block of 64 output bytes takes its pixels from
// 128 bytes of the source row, so the tables of the blocks, made once,
// serve every row, and every output byte is written once at any width.
// Rectangles up to this width take it.
constexpr std::int32_t kGatherMaxPixels = 4096;
constexpr std::size_t kGatherMaxBlocks =
    (3 * static_cast<std::size_t>(kGatherMaxPixels) + vectors::kGatherBlockBytes - 1) /
    vectors::kGatherBlockBytes;

// False, having written nothing, when a block's pixels lie too far apart.
__attribute__((noinline)) bool GatherComposite(const vectors::Ops& shared,
                                               const vectors::WatermarkOps& ops, int kind,
                                               const Weights& w, const std::uint8_t* primary,
                                               const std::uint8_t* mark, std::uint8_t* out,
                                               std::size_t n, std::int32_t width,
                                               std::int32_t height, const Layout& l,
                                               const Band& band) {
  constexpr std::size_t kBlock = vectors::kGatherBlockBytes;
  std::int32_t offsets[kGatherMaxPixels];
  double srcX = l.srcX0;
  for (std::int32_t i = 0; i < l.w; ++i) {
    offsets[i] = 3 * SourceIndex(srcX, width);
    srcX += l.sx;
  }
  const std::size_t inside = 3 * static_cast<std::size_t>(l.w);
  const std::size_t blocks = (inside + kBlock - 1) / kBlock;
  std::int32_t bases[kGatherMaxBlocks * vectors::kGatherMaxWindows];
  std::uint8_t index[kGatherMaxBlocks][kBlock];
  // The fewest windows per block whose bytes each lie within 128 of the
  // source row.
  const auto build = [&](int windows) {
    const std::size_t part = kBlock / static_cast<std::size_t>(windows);
    std::int32_t lo = 0;
    for (std::size_t q = 0; q < blocks * windows; ++q) {
      const std::size_t begin = part * q;
      const std::size_t end = std::min(inside, begin + part);
      // A part past the rectangle's end keeps the last base, inside the frame.
      if (begin < end) {
        lo = offsets[begin / 3];
        for (std::size_t j = begin; j < end; j += 3 - j % 3) lo = std::min(lo, offsets[j / 3]);
      }
      for (std::size_t at = begin; at < begin + part; ++at) {
        const std::int32_t place =
            at < end ? offsets[at / 3] + static_cast<std::int32_t>(at % 3) - lo : 0;
        if (place > 127) return false;
        index[at / kBlock][at % kBlock] = static_cast<std::uint8_t>(place);
      }
      bases[q] = lo;
    }
    return true;
  };
  int windows = 1;
  while (!build(windows)) {
    if (windows == vectors::kGatherMaxWindows) return false;
    windows *= 2;
  }
  const auto gatherBlend = ops.gatherBlend[kind];
  const RowLayout& rows = band.rows;
  const std::size_t left = 3 * static_cast<std::size_t>(l.x0);
  const std::uint8_t* markEnd = rows.End(mark, height);
  const auto rowOf = [&](double srcY) { return mark + rows.At(SourceIndex(srcY, height)); };
  band.Above(shared, out, primary, l);
  double srcY = l.srcY0;
  const std::int32_t j1 = band.RectangleEnd(l);
  for (std::int32_t j = band.RectangleBegin(l, &srcY); j < j1; ++j) {
    const std::ptrdiff_t row = rows.At(l.y0 + j);
    vectors::CopyBytes(shared, out + row, primary + row, left, band.stream);
    const vectors::GatherRow r{primary + row + left, rowOf(srcY), rowOf(srcY + l.sy), markEnd,
                               out + row + left, inside, bases, index, windows};
    gatherBlend(r, w);
    vectors::CopyBytes(shared, out + row + left + inside, primary + row + left + inside,
                       rows.rowBytes - left - inside, band.stream);
    srcY += l.sy;
  }
  band.Below(shared, out, primary, l);
  return true;
}

// Collects the sampled pixels of one source row into a contiguous run.
// Every row samples the same columns, so the pass's tables are built once:
// the byte offset of each sampled pixel, and groups of up to five pixels
// that lie within 16 bytes of each other, each taken with one load and one
// byte shuffle.
class Sampler {
 public:
  Sampler(const vectors::WatermarkOps& ops, const std::uint8_t* mark, const RowLayout& rows,
          std::int32_t height, bool contiguous)
      : m_gather(ops.gather),
        m_mark(mark),
        m_rows(rows),
        m_end(rows.End(mark, height)),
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
    return m_mark + m_rows.At(SourceIndex(srcY, m_height));
  }

  // The pass's sampled pixels of the source row at srcY; `next` is the
  // source row that follows, fetched into the cache on the way, since rows
  // far apart defeat the hardware's own prefetching.
  const std::uint8_t* Row(double srcY, const std::uint8_t* next) {
    const std::uint8_t* src = RowAt(srcY);
    if (m_contiguous) return src + 3 * static_cast<std::size_t>(m_k0);
    // A group's 16-byte load must end inside the frame.
    if (m_gather && m_end - src >= static_cast<std::ptrdiff_t>(m_maxBase) + 16) {
      m_gather(src, next, m_mask, m_base, m_dst, m_groups, m_gathered);
      return m_gathered;
    }
    for (std::int32_t i = 0; i < m_count; ++i)
      std::memcpy(m_gathered + 3 * i, src + m_offsets[i], 3);
    return m_gathered;
  }

 private:
  decltype(vectors::WatermarkOps::gather) m_gather;
  const std::uint8_t* m_mark;
  RowLayout m_rows;
  const std::uint8_t* m_end;  // one past the source frame's last byte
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

bool CompositeApart(const std::uint8_t* primary, const std::uint8_t* mark, const std::uint8_t* out,
                    std::size_t n, std::int32_t width, std::int32_t height,
                    std::ptrdiff_t stride) {
  const RowLayout rows = LayoutOf(width, stride);
  if (rows.whole) {
    const std::size_t frameBytes = rows.rowBytes * static_cast<std::size_t>(height);
    return !Overlap(out, n, primary, n) && !Overlap(out, n, mark, frameBytes);
  }
  // The spans the frames' rows lie in.
  const auto span = [&](const std::uint8_t* frame) {
    return static_cast<std::size_t>(rows.End(frame, height) - rows.Begin(frame, height));
  };
  const std::uint8_t* o = rows.Begin(out, height);
  return !Overlap(o, span(out), rows.Begin(primary, height), span(primary)) &&
         !Overlap(o, span(out), rows.Begin(mark, height), span(mark));
}

void Composite(const std::uint8_t* primary, const std::uint8_t* mark, std::uint8_t* out,
               std::size_t n, std::int32_t width, std::int32_t height, const Animation& a,
               std::ptrdiff_t stride) {
  CompositeRows(primary, mark, out, n, width, height, a, 0, height, stride);
}

void CompositeRows(const std::uint8_t* primary, const std::uint8_t* mark, std::uint8_t* out,
                   std::size_t n, std::int32_t width, std::int32_t height, const Animation& a,
                   std::int32_t r0, std::int32_t r1, std::ptrdiff_t stride) {
  // Buffers shared between roles change what a later read sees; the plain
  // order of the formula decides then, over the whole frame at once.
  if (!CompositeApart(primary, mark, out, n, width, height, stride)) {
    if (r0 <= 0) reference::Composite(primary, mark, out, n, width, height, a, stride);
    return;
  }
  const RowLayout rows = LayoutOf(width, stride);
  r0 = std::clamp(r0, 0, height);
  r1 = std::clamp(r1, r0, height);
  const Band band{r0, r1, height, rows, n, vectors::StreamsFrame(vectors::CurrentOps(), n)};
  const Layout l = Place(a, width, height);
  if (!l.draws) return band.Whole(out, primary);

  double vk[256], sa[256];
  Weights w = MakeWeights(a.keep, a.alpha, vk, sa);
  if (!w.exact64) w.step = FindStep(w);
  const vectors::Ops& shared = vectors::CurrentOps();
  const vectors::WatermarkOps& ops = vectors::CurrentWatermarkOps();
  const int kind = SelectKind(ops, w);
  const bool contiguous = l.sx == 1.0 && l.srcX0 == 0.0;
  if (!contiguous && kind >= 0 && ops.gatherBlend[kind] && l.w <= kGatherMaxPixels &&
      GatherComposite(shared, ops, kind, w, primary, mark, out, n, width, height, l, band)) {
    return;
  }
  const BlendFn blend = BlendOf(ops, kind);
  const auto copy = [&shared, &band](std::uint8_t* to, const std::uint8_t* from,
                                     std::size_t bytes) {
    vectors::CopyBytes(shared, to, from, bytes, band.stream);
  };
  Sampler sampler(ops, mark, rows, height, contiguous);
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

  if (l.w <= kChunk || contiguous) {
    // One pass: each output row of the rectangle is copied around the
    // rectangle and blended inside it straight from the primary, so every
    // output byte is written once. Contiguous source pixels need no tables,
    // so any width takes it.
    preparePass(0, l.w);
    const std::size_t inside = 3 * static_cast<std::size_t>(l.w);
    band.Above(shared, out, primary, l);
    double srcY = l.srcY0;
    const std::int32_t j1 = band.RectangleEnd(l);
    for (std::int32_t j = band.RectangleBegin(l, &srcY); j < j1; ++j) {
      const std::ptrdiff_t row = rows.At(l.y0 + j);
      copy(out + row, primary + row, left);
      blend(primary + row + left, sampler.Row(srcY, sampler.RowAt(srcY + l.sy)), out + row + left,
            inside, w);
      copy(out + row + left + inside, primary + row + left + inside,
           rows.rowBytes - left - inside);
      srcY += l.sy;
    }
    band.Below(shared, out, primary, l);
    return;
  }

  // Rectangles wider than a pass: the background first, then the passes.
  band.Whole(out, primary);
  const std::int32_t j1 = band.RectangleEnd(l);
  for (std::int32_t k0 = 0; k0 < l.w; k0 += kChunk) {
    const std::int32_t count = l.w - k0 < kChunk ? l.w - k0 : kChunk;
    preparePass(k0, count);
    double srcY = l.srcY0;
    for (std::int32_t j = band.RectangleBegin(l, &srcY); j < j1; ++j) {
      std::uint8_t* dst = out + rows.At(l.y0 + j) + left + 3 * static_cast<std::size_t>(k0);
      blend(dst, sampler.Row(srcY, sampler.RowAt(srcY + l.sy)), dst,
            3 * static_cast<std::size_t>(count), w);
      srcY += l.sy;
    }
  }
}

}  // namespace dravik::watermark
