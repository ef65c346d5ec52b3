#include "wipe/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "vectors/bytes.h"
#include "vectors/ops.h"
#include "vectors/samples.h"
#include "vectors/wipe_ops.h"
#include "dravik/numeric/arith.h"
#include "dravik/numeric/crmath.h"

namespace dravik::wipe {

namespace {

// The dials' sweep: a little less than a full turn, so that at p = 1 the
// angle pi itself stays above it.
constexpr double kDialTurn = 6.2831852;

// trunc(n x p) with the product formed in double precision.
std::int32_t Scaled(std::int32_t n, double factor) { return TruncToInt32(static_cast<double>(n) * factor); }

// The first B row or column of the patterns that grow from an edge.
std::int32_t LeadingEdge(std::int32_t n, float p) { return Scaled(n, p); }
std::int32_t TrailingEdge(std::int32_t n, float p) {
  return TruncToInt32((1.0 - static_cast<double>(p)) * static_cast<double>(n));
}

std::int32_t CheckerShift(std::int32_t row, const Tiling& t) { return (row / t.tile) % 2 == 1 ? t.tile / 2 : 0; }

double DialTheta(float p) { return (static_cast<double>(p) - 0.5) * kDialTurn; }

// The angle of pixel (row, col) about the dial centre, as each dial measures it.
double DialAngle(bool clockwise, std::int32_t row, std::int32_t col, std::int32_t cx,
                 std::int32_t cy) {
  const double dy = static_cast<double>(row - cy);
  const double dx = clockwise ? static_cast<double>(cx - col) : static_cast<double>(col - cx);
  return crmath::Atan2(dy, dx);
}

// The inner span [left, right) of one ellipse row, from the accumulated
// single-precision row coordinate; false when the row misses the ellipse.
struct EllipseRows {
  EllipseRows(std::int32_t width, std::int32_t height, float radius)
      : step(2.0f / static_cast<float>(height)),
        half(static_cast<float>(width) * 0.5f),
        r2(radius * radius) {}

  bool Span(std::int32_t* left, std::int32_t* right) const {
    const double e = static_cast<double>(r2) - static_cast<double>(y) * static_cast<double>(y);
    if (!(e >= 0.0)) return false;
    const double s = std::sqrt(e);
    const double h = half;
    *left = TruncToInt32(h - s * h);
    *right = TruncToInt32(h + s * h);
    return true;
  }
  void Next() { y = step + y; }

  float step;
  float half;
  float r2;
  float y = -1.0f;
};

// The cell patterns divide by the tile and the period.
bool ValidTiling(std::int32_t code, const Tiling& t) {
  const bool cells = code == kCheckerboard || code == kHorizontalBlind || code == kVerticalBlind;
  return !cells || (t.tile > 0 && t.period > 0);
}

float EllipseRadius(std::int32_t code, float p) { return code == kCircleFromCenter ? p : 1.0f - p; }

}  // namespace

// ---- Plain per-pixel rules --------------------------------------------------

namespace reference {

namespace {

// Calls fromB(row, col) for every pixel and copies it from B or A.
template <class Rule>
void PerPixel(const Frames& f, Rule fromB) {
  for (std::int32_t i = 0; i < f.height; ++i) {
    for (std::int32_t j = 0; j < f.width; ++j) {
      const std::ptrdiff_t at = i * RowStride(f) + 3 * static_cast<std::ptrdiff_t>(j);
      const std::uint8_t* src = fromB(i, j) ? f.b : f.a;
      f.out[at] = src[at];
      f.out[at + 1] = src[at + 1];
      f.out[at + 2] = src[at + 2];
    }
  }
}

void Ellipse(std::int32_t code, const Frames& f, float p) {
  EllipseRows rows(f.width, f.height, EllipseRadius(code, p));
  const bool innerIsB = code == kCircleFromCenter;
  for (std::int32_t i = 0; i < f.height; ++i) {
    std::int32_t left = 0;
    std::int32_t right = 0;
    const bool hit = rows.Span(&left, &right);
    Frames row = f;
    const std::ptrdiff_t at = i * RowStride(f);
    row.a += at;
    row.b += at;
    row.out += at;
    row.height = 1;
    PerPixel(row, [&](std::int32_t, std::int32_t j) {
      const bool inner = hit && j >= left && j < right;
      return inner == innerIsB;
    });
    rows.Next();
  }
}

}  // namespace

bool RunPattern(std::int32_t code, const Frames& f, float p, Tiling tiling) {
  const std::int32_t W = f.width;
  const std::int32_t H = f.height;
  const std::int32_t P = tiling.period;
  if (!ValidTiling(code, tiling)) return false;
  switch (code) {
    case kLeftToRight: {
      const std::int32_t t = LeadingEdge(W, p);
      PerPixel(f, [=](std::int32_t, std::int32_t j) { return j < t; });
      return true;
    }
    case kRightToLeft: {
      const std::int32_t t = TrailingEdge(W, p);
      PerPixel(f, [=](std::int32_t, std::int32_t j) { return j >= t; });
      return true;
    }
    case kTopToBottom: {
      const std::int32_t t = TrailingEdge(H, p);
      PerPixel(f, [=](std::int32_t i, std::int32_t) { return i >= t; });
      return true;
    }
    case kBottomToTop: {
      const std::int32_t t = LeadingEdge(H, p);
      PerPixel(f, [=](std::int32_t i, std::int32_t) { return i < t; });
      return true;
    }
    case kCircleFromCenter:
    case kCircleToCenter:
      Ellipse(code, f, p);
      return true;
    case kCheckerboard: {
      const std::int32_t fill = Scaled(tiling.tile, p);
      PerPixel(f, [=](std::int32_t i, std::int32_t j) {
        return (j + CheckerShift(i, tiling)) % P < fill;
      });
      return true;
    }
    case kHorizontalBlind: {
      const std::int32_t fill = Scaled(P, p);
      PerPixel(f, [=](std::int32_t i, std::int32_t) { return i % P < fill; });
      return true;
    }
    case kVerticalBlind: {
      const std::int32_t fill = Scaled(P, p);
      PerPixel(f, [=](std::int32_t, std::int32_t j) { return j % P < fill; });
      return true;
    }
    case kHorizontalPart: {
      const std::int32_t k = Scaled(W, p);
      const std::int32_t left = (W - k) / 2;
      const std::int32_t right = (W + k) / 2;
      PerPixel(f, [=](std::int32_t, std::int32_t j) { return j >= left && j < right; });
      return true;
    }
    case kVerticalPart: {
      const std::int32_t k = Scaled(H, p);
      const std::int32_t lo = (H - k) / 2;
      const std::int32_t hi = (H + k) / 2;
      PerPixel(f, [=](std::int32_t i, std::int32_t) { return i >= lo && i < hi; });
      return true;
    }
    case kClockwiseDial:
    case kCounterClockwiseDial: {
      const double theta = DialTheta(p);
      const bool clockwise = code == kClockwiseDial;
      const std::int32_t cx = W / 2;
      const std::int32_t cy = H / 2;
      PerPixel(f, [=](std::int32_t i, std::int32_t j) {
        return DialAngle(clockwise, i, j, cx, cy) < theta;
      });
      return true;
    }
    default:
      return false;
  }
}

}  // namespace reference

// ---- Fast paths -------------------------------------------------------------

namespace {

// The level's tables, read once per frame: the shared copies and the
// wipe's cell selects.
struct Tables {
  const vectors::Ops* shared;
  const vectors::WipeOps* cells;
  bool stream;  // the frame's copies go past the cache
};

struct Row {
  const std::uint8_t* a;
  const std::uint8_t* b;
  std::uint8_t* out;
  const vectors::Ops* ops;  // the frame's Tables
  const vectors::WipeOps* cells;
  bool stream;
};

Row RowAt(const Frames& f, std::int32_t i, const Tables& ops) {
  const std::ptrdiff_t at = i * RowStride(f);
  return {f.a + at, f.b + at, f.out + at, ops.shared, ops.cells, ops.stream};
}

bool Contiguous(const Frames& f) { return RowStride(f) == 3 * static_cast<std::ptrdiff_t>(f.width); }

// From here on the C library's copy, which writes whole lines without
// reading them first, is quicker, and near-4K-aliased buffers slow it by at
// most a third (shorter copies it slows down many times over). The blinds'
// bands at 4K (130-330 KB) are what this threshold is for.
constexpr std::size_t kLibraryCopyMin = std::size_t{1} << 16;

// Copies pixels [from, to) of the row (or of the consecutive rows from it,
// which are contiguous) from `src` into the output; positions are clamped
// to [0, limit].
inline void CopySpan(const Row& r, const std::uint8_t* src, std::int64_t from, std::int64_t to,
                     std::int64_t limit) {
  from = std::clamp<std::int64_t>(from, 0, limit);
  to = std::clamp<std::int64_t>(to, 0, limit);
  if (to > from) {
    const std::size_t bytes = static_cast<std::size_t>(3 * (to - from));
    // A frame too large for the cache streams every copy past it; otherwise
    // whole blocks of rows go to the C library.
    if (r.stream) {
      vectors::CopyBytes(*r.ops, r.out + 3 * from, src + 3 * from, bytes, true);
    } else if (bytes >= kLibraryCopyMin) {
      std::memcpy(r.out + 3 * from, src + 3 * from, bytes);
    } else {
      vectors::CopyBytes(*r.ops, r.out + 3 * from, src + 3 * from, bytes);
    }
  }
}

// A row as up to three spans: [0, left) and [right, W) from `outer`, the
// rest from the other source.
void ThreeSpans(const Row& r, std::int64_t W, std::int64_t left, std::int64_t right, bool outerIsB) {
  const std::uint8_t* outer = outerIsB ? r.b : r.a;
  const std::uint8_t* inner = outerIsB ? r.a : r.b;
  left = std::clamp<std::int64_t>(left, 0, W);
  right = std::clamp<std::int64_t>(right, left, W);
  CopySpan(r, outer, 0, left, W);
  CopySpan(r, inner, left, right, W);
  CopySpan(r, outer, right, W, W);
}

// Rows [0, t) from `first`, the others from the other source, over rows
// [r0, r1): where whole rows are contiguous, two block copies do.
void SplitRows(const Frames& f, std::int64_t t, bool firstIsB, const Tables& ops,
               std::int32_t r0, std::int32_t r1) {
  if (r1 <= r0) return;
  if (!Contiguous(f)) {
    for (std::int32_t i = r0; i < r1; ++i) {
      ThreeSpans(RowAt(f, i, ops), f.width, 0, i < t ? f.width : 0, !firstIsB);
    }
    return;
  }
  const Row r = RowAt(f, r0, ops);
  const std::int64_t pixels = static_cast<std::int64_t>(f.width) * (r1 - r0);
  ThreeSpans(r, pixels, 0, std::clamp<std::int64_t>(t - r0, 0, r1 - r0) * f.width, !firstIsB);
}

// The spans of a row of cells from column j on, column j being at `phase`
// within its cell (0 < fill < period).
void CellSpans(const Row& r, std::int32_t W, std::int32_t j, std::int32_t phase, std::int32_t fill,
               std::int32_t period) {
  while (j < W) {
    if (phase < fill) {
      const std::int32_t end = std::min<std::int64_t>(W, static_cast<std::int64_t>(j) + fill - phase);
      CopySpan(r, r.b, j, end, W);
      phase += end - j;
      j = end;
    } else {
      const std::int32_t end = std::min<std::int64_t>(W, static_cast<std::int64_t>(j) + period - phase);
      CopySpan(r, r.a, j, end, W);
      phase = 0;
      j = end;
    }
  }
}

// The vector selects take cells up to this period, where their byte
// phases fit.
constexpr std::int32_t kVectorPeriodMax = 95;

// One cycle of the cell choice in groups of vectors::kCellMaskPixels, made
// once per frame and per cell phase, for the masked select.
constexpr std::int32_t kMaxMaskGroups = 8;

struct CellMasks {
  std::int8_t bytes[kMaxMaskGroups * 3 * vectors::kCellMaskPixels];
  std::int32_t groups = 0;  // 0: the cycle is too long, no masks
};

void BuildCellMasks(CellMasks* m, std::int32_t phase, std::int32_t fill, std::int32_t period) {
  constexpr std::int32_t kPixels = vectors::kCellMaskPixels;
  const std::int32_t groups = period / std::gcd(period, kPixels);
  if (groups > kMaxMaskGroups) return;
  for (std::int32_t k = 0; k < kPixels * groups; ++k) {
    const std::int8_t v = phase < fill ? -1 : 0;
    m->bytes[3 * k] = m->bytes[3 * k + 1] = m->bytes[3 * k + 2] = v;
    if (++phase == period) phase = 0;
  }
  m->groups = groups;
}

// A row of repeating cells of `period` pixels whose first `fill` pixels
// are B; column 0 is at `phase` within its cell. `masks`, when it holds a
// cycle, was built for this phase.
void CellRow(const Row& r, std::int32_t W, std::int32_t phase, std::int32_t fill,
             std::int32_t period, const CellMasks* masks) {
  if (fill >= period || fill <= 0) {
    CopySpan(r, fill > 0 ? r.b : r.a, 0, W, W);
    return;
  }
  std::int32_t j = 0;
  const vectors::WipeOps& ops = *r.cells;
  if (period <= kVectorPeriodMax) {
    if (ops.cellMasked && masks && masks->groups > 0) {
      j = ops.cellMasked(r.a, r.b, r.out, W, masks->bytes, masks->groups);
    } else if (ops.cellPhases && period >= 16) {
      j = ops.cellPhases(r.a, r.b, r.out, W, phase, fill, period);
    }
    phase = static_cast<std::int32_t>((static_cast<std::int64_t>(phase) + j) % period);
  }
  CellSpans(r, W, j, phase, fill, period);
}

void Ellipse(std::int32_t code, const Frames& f, float p, const Tables& ops,
             std::int32_t r0, std::int32_t r1) {
  EllipseRows rows(f.width, f.height, EllipseRadius(code, p));
  // The row coordinate is a running single-precision sum: a band starts
  // from the very value one pass over the rows below it reaches.
  for (std::int32_t i = 0; i < r0; ++i) rows.Next();
  const bool outerIsB = code == kCircleToCenter;
  for (std::int32_t i = r0; i < r1; ++i) {
    std::int32_t left = 0;
    std::int32_t right = 0;
    if (!rows.Span(&left, &right)) left = right = 0;
    ThreeSpans(RowAt(f, i, ops), f.width, left, right, outerIsB);
    rows.Next();
  }
}

// One frame of a dial. In a row at height dy above the centre the angle
// depends on the signed distance X from the centre along the dial's own
// direction (X = cx - j clockwise, j - cx counter-clockwise) and changes
// monotonically with it, so the B pixels form one run at an end of the row.
// The ray at theta crosses the row at X* = dy cot(theta); a pixel farther
// than a safe margin from X* lies on the side geometry says, and the rule's
// own comparison is evaluated only for the few pixels within the margin.
struct DialFrame {
  DialFrame(std::int32_t code, const Frames& f, float p)
      : clockwise(code == kClockwiseDial),
        W(f.width),
        cx(f.width / 2),
        cy(f.height / 2),
        theta(DialTheta(p)),
        cot(crmath::Cos(theta) / crmath::Sin(theta)),
        reach(std::max<std::int64_t>(cx, static_cast<std::int64_t>(W) - 1 - cx) + 1) {}

  bool FromB(std::int32_t row, std::int64_t x) const {
    const std::int32_t col = static_cast<std::int32_t>(clockwise ? cx - x : cx + x);
    return DialAngle(clockwise, row, col, cx, cy) < theta;
  }

  void RowOut(const Row& r, std::int32_t i) const {
    const std::int64_t dy = static_cast<std::int64_t>(i) - cy;
    // The centre row: angle 0 from the centre onward, pi behind it.
    if (dy == 0) return Split(r, 0, FromB(i, -1), FromB(i, 0));
    // Above the centre the angle lies in (0, pi) and falls as X grows;
    // below it lies in (-pi, 0) and rises with X.
    const bool above = dy > 0;
    if (above && !(theta > 0.0)) return Whole(r, false);
    if (!above && !(theta < 0.0)) return Whole(r, true);
    const double d = static_cast<double>(dy);
    const double crossing = d * cot;
    // Angles of neighbouring pixels differ by at least |dy| / (dy^2 + X^2);
    // the margin keeps every pixel outside it more than 1e-9 rad from
    // theta, far beyond the rounding of atan2 and of the crossing itself.
    const double span = static_cast<double>(reach);
    const double margin = 1e-9 * (1.0 + span + (d * d + span * span) / std::fabs(d));
    // Low X lies on the A side above the centre and on the B side below.
    const bool lowIsB = !above;
    // The first X on the high side: past crossing + margin for certain, or
    // the first pixel within the margin that the rule puts there.
    std::int64_t lo = static_cast<std::int64_t>(std::clamp(std::ceil(crossing - margin), -span, span + 1));
    std::int64_t hi = static_cast<std::int64_t>(std::clamp(std::floor(crossing + margin), -span - 1, span));
    std::int64_t first = std::max(lo, hi + 1);
    while (lo <= hi) {  // the rule is monotone in X: bisect the margin
      const std::int64_t mid = lo + (hi - lo) / 2;
      if (FromB(i, mid) != lowIsB) {
        first = mid;
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    Split(r, first, lowIsB, !lowIsB);
  }

  // Pixels with X < first from `lowB ? B : A`, the others from `highB ? B : A`.
  void Split(const Row& r, std::int64_t first, bool lowB, bool highB) const {
    const std::uint8_t* low = lowB ? r.b : r.a;
    const std::uint8_t* high = highB ? r.b : r.a;
    if (clockwise) {  // X < first  <=>  j > cx - first
      const std::int64_t edge = cx - first + 1;
      CopySpan(r, high, 0, edge, W);
      CopySpan(r, low, edge, W, W);
    } else {  // X < first  <=>  j < cx + first
      const std::int64_t edge = cx + first;
      CopySpan(r, low, 0, edge, W);
      CopySpan(r, high, edge, W, W);
    }
  }
  void Whole(const Row& r, bool fromB) const { CopySpan(r, fromB ? r.b : r.a, 0, W, W); }

  bool clockwise;
  std::int32_t W, cx, cy;
  double theta, cot;
  std::int64_t reach;  // |X| stays below this within a row
};

// Beyond this width adjacent columns' angles could round to values out of
// order, and the run search would no longer be exact.
constexpr std::int32_t kDialRunWidthLimit = 1 << 24;

void Dial(std::int32_t code, const Frames& f, float p, const Tables& ops, std::int32_t r0,
          std::int32_t r1) {
  if (f.width == 0) return;
  if (f.width > kDialRunWidthLimit) {  // the rule itself, pixel by pixel
    const double theta = DialTheta(p);
    const bool clockwise = code == kClockwiseDial;
    for (std::int32_t i = r0; i < r1; ++i) {
      const Row r = RowAt(f, i, ops);
      for (std::int32_t j = 0; j < f.width; ++j) {
        const bool fromB = DialAngle(clockwise, i, j, f.width / 2, f.height / 2) < theta;
        std::memcpy(r.out + 3 * static_cast<std::ptrdiff_t>(j),
                    (fromB ? r.b : r.a) + 3 * static_cast<std::ptrdiff_t>(j), 3);
      }
    }
    return;
  }
  const DialFrame dial(code, f, p);
  for (std::int32_t i = r0; i < r1; ++i) dial.RowOut(RowAt(f, i, ops), i);
}

}  // namespace

bool RunPattern(std::int32_t code, const Frames& f, float p, Tiling tiling) {
  return RunPatternRows(code, f, p, tiling, 0, f.height);
}

bool RunPatternRows(std::int32_t code, const Frames& f, float p, Tiling tiling, std::int32_t r0,
                    std::int32_t r1) {
  const vectors::Ops& shared = vectors::CurrentOps();
  const Tables ops{&shared, &vectors::CurrentWipeOps(),
                   vectors::StreamsFrame(shared, 3 * static_cast<std::size_t>(std::max(f.width, 0)) *
                                                     static_cast<std::size_t>(std::max(f.height, 0)))};
  r0 = std::clamp(r0, 0, std::max(f.height, 0));
  r1 = std::clamp(r1, r0, std::max(f.height, 0));
  const std::int32_t W = f.width;
  const std::int32_t H = f.height;
  const std::int32_t P = tiling.period;
  if (!ValidTiling(code, tiling)) return false;
  switch (code) {
    case kLeftToRight: {
      const std::int32_t t = LeadingEdge(W, p);
      for (std::int32_t i = r0; i < r1; ++i) ThreeSpans(RowAt(f, i, ops), W, 0, t, false);
      return true;
    }
    case kRightToLeft: {
      const std::int32_t t = TrailingEdge(W, p);
      for (std::int32_t i = r0; i < r1; ++i) ThreeSpans(RowAt(f, i, ops), W, 0, t, true);
      return true;
    }
    case kTopToBottom:
      SplitRows(f, std::clamp(TrailingEdge(H, p), 0, H), false, ops, r0, r1);
      return true;
    case kBottomToTop:
      SplitRows(f, std::clamp(LeadingEdge(H, p), 0, H), true, ops, r0, r1);
      return true;
    case kCircleFromCenter:
    case kCircleToCenter:
      Ellipse(code, f, p, ops, r0, r1);
      return true;
    case kCheckerboard: {
      const std::int32_t fill = Scaled(tiling.tile, p);
      // Even bands start their rows at phase 0, odd bands at the shift.
      CellMasks bandMasks[2];
      if (ops.cells->cellMasked) {
        for (std::int32_t odd = 0; odd < 2; ++odd) {
          BuildCellMasks(&bandMasks[odd], CheckerShift(odd * tiling.tile, tiling) % P, fill, P);
        }
      }
      for (std::int32_t i = r0; i < r1; ++i) {
        const std::int32_t odd = (i / tiling.tile) % 2;
        CellRow(RowAt(f, i, ops), W, CheckerShift(i, tiling) % P, fill, P, &bandMasks[odd]);
      }
      return true;
    }
    case kHorizontalBlind: {
      const std::int32_t fill = std::clamp(Scaled(P, p), 0, P);
      // Each blind: `fill` rows of B, then the rest of the period from A.
      for (std::int32_t blind = r0 - r0 % P; blind < r1; blind += P) {
        const std::int32_t rows = std::min(P, H - blind);
        const Row r = RowAt(f, blind, ops);
        SplitRows({r.a, r.b, r.out, W, rows, f.stride}, std::min(fill, rows), true, ops,
                  std::max(r0 - blind, 0), std::min(r1 - blind, rows));
      }
      return true;
    }
    case kVerticalBlind: {
      const std::int32_t fill = Scaled(P, p);
      CellMasks masks;
      if (ops.cells->cellMasked) BuildCellMasks(&masks, 0, fill, P);
      for (std::int32_t i = r0; i < r1; ++i) CellRow(RowAt(f, i, ops), W, 0, fill, P, &masks);
      return true;
    }
    case kHorizontalPart: {
      const std::int32_t k = Scaled(W, p);
      for (std::int32_t i = r0; i < r1; ++i) {
        ThreeSpans(RowAt(f, i, ops), W, (W - k) / 2, (W + k) / 2, false);
      }
      return true;
    }
    case kVerticalPart: {
      const std::int32_t k = std::clamp(Scaled(H, p), 0, H);
      if (!Contiguous(f)) {
        for (std::int32_t i = r0; i < r1; ++i) {
          const bool fromB = i >= (H - k) / 2 && i < (H + k) / 2;
          ThreeSpans(RowAt(f, i, ops), W, 0, fromB ? W : 0, false);
        }
        return true;
      }
      const Row r = RowAt(f, r0, ops);
      ThreeSpans(r, static_cast<std::int64_t>(W) * (r1 - r0),
                 static_cast<std::int64_t>((H - k) / 2 - r0) * W,
                 static_cast<std::int64_t>((H + k) / 2 - r0) * W, false);
      return true;
    }
    case kClockwiseDial:
    case kCounterClockwiseDial:
      Dial(code, f, p, ops, r0, r1);
      return true;
    default:
      return false;
  }
}

void MixAudio(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n,
              float p) {
  // The same sum as the cross fade's (addition commutes exactly).
  vectors::MixSamples(a, b, out, n, p);
}

}  // namespace dravik::wipe
