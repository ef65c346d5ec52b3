#include "wipe/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "crossfade/kernels.h"
#include "dravik/framework/arith.h"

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
  return std::atan2(dy, dx);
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
      const std::size_t at = 3 * (static_cast<std::size_t>(i) * f.width + j);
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
    const std::size_t at = 3 * static_cast<std::size_t>(i) * f.width;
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

// Copies pixels [from, to) of a row (or of consecutive rows, which are
// contiguous) from `src` into `dst`; positions are clamped to [0, limit].
inline void CopySpan(std::uint8_t* dst, const std::uint8_t* src, std::int64_t from, std::int64_t to,
                     std::int64_t limit) {
  from = std::clamp<std::int64_t>(from, 0, limit);
  to = std::clamp<std::int64_t>(to, 0, limit);
  if (to > from) {
    std::memcpy(dst + 3 * from, src + 3 * from, static_cast<std::size_t>(3 * (to - from)));
  }
}

struct Row {
  const std::uint8_t* a;
  const std::uint8_t* b;
  std::uint8_t* out;
};

Row RowAt(const Frames& f, std::int32_t i) {
  const std::size_t at = 3 * static_cast<std::size_t>(i) * static_cast<std::size_t>(f.width);
  return {f.a + at, f.b + at, f.out + at};
}

// A row as up to three spans: [0, left) and [right, W) from `outer`, the
// rest from the other source.
void ThreeSpans(const Row& r, std::int64_t W, std::int64_t left, std::int64_t right, bool outerIsB) {
  const std::uint8_t* outer = outerIsB ? r.b : r.a;
  const std::uint8_t* inner = outerIsB ? r.a : r.b;
  left = std::clamp<std::int64_t>(left, 0, W);
  right = std::clamp<std::int64_t>(right, left, W);
  CopySpan(r.out, outer, 0, left, W);
  CopySpan(r.out, inner, left, right, W);
  CopySpan(r.out, outer, right, W, W);
}

// Rows [0, t) from `first`, the others from the other source: whole rows
// are contiguous, so two block copies do.
void SplitRows(const Frames& f, std::int64_t t, bool firstIsB) {
  const Row r = RowAt(f, 0);
  const std::int64_t pixels = static_cast<std::int64_t>(f.width) * f.height;
  ThreeSpans(r, pixels, 0, t * f.width, !firstIsB);
}

// A row of repeating cells of `period` pixels whose first `fill` pixels
// are B; column 0 is at `phase` within its cell.
void CellRow(const Row& r, std::int32_t W, std::int32_t phase, std::int32_t fill,
             std::int32_t period) {
  if (fill >= period || fill <= 0) {
    CopySpan(r.out, fill > 0 ? r.b : r.a, 0, W, W);
    return;
  }
  std::int32_t j = 0;
  while (j < W) {
    if (phase < fill) {
      const std::int32_t end = std::min<std::int64_t>(W, static_cast<std::int64_t>(j) + fill - phase);
      CopySpan(r.out, r.b, j, end, W);
      phase += end - j;
      j = end;
    } else {
      const std::int32_t end = std::min<std::int64_t>(W, static_cast<std::int64_t>(j) + period - phase);
      CopySpan(r.out, r.a, j, end, W);
      phase = 0;
      j = end;
    }
  }
}

void Ellipse(std::int32_t code, const Frames& f, float p) {
  EllipseRows rows(f.width, f.height, EllipseRadius(code, p));
  const bool outerIsB = code == kCircleToCenter;
  for (std::int32_t i = 0; i < f.height; ++i) {
    std::int32_t left = 0;
    std::int32_t right = 0;
    if (!rows.Span(&left, &right)) left = right = 0;
    ThreeSpans(RowAt(f, i), f.width, left, right, outerIsB);
    rows.Next();
  }
}

// Along a row the dial angle changes monotonically with the column, so
// the B pixels form one run at either end. The column where the angle
// crosses theta is estimated from the ray's geometry; the rule itself is
// then evaluated only around that estimate to pin the run's end exactly.
void DialRow(const Row& r, std::int32_t W, std::int32_t i, std::int32_t cx, std::int32_t cy,
             bool clockwise, double theta) {
  auto fromB = [&](std::int32_t j) { return DialAngle(clockwise, i, j, cx, cy) < theta; };
  const bool first = fromB(0);
  if (fromB(W - 1) == first) {
    CopySpan(r.out, first ? r.b : r.a, 0, W, W);
    return;
  }
  // The crossing column: the ray at theta meets row i at dx = dy / tan(theta).
  const double dx = static_cast<double>(i - cy) / std::tan(theta);
  double guess = clockwise ? cx - dx : cx + dx;
  if (!std::isfinite(guess)) guess = W / 2.0;
  std::int32_t est = static_cast<std::int32_t>(std::clamp(std::ceil(guess), 1.0, W - 1.0));
  // Find k, the first column whose choice differs from column 0's, with
  // lo < k <= hi kept invariant: fromB(lo) == first, fromB(hi) != first.
  std::int32_t lo = 0;
  std::int32_t hi = W - 1;
  if (fromB(est) != first) {
    hi = est;
    for (std::int32_t step = 1; hi - lo > 1;) {
      const std::int32_t probe = std::max(lo + 1, hi - step);
      if (fromB(probe) == first) {
        lo = probe;
        break;
      }
      hi = probe;
      step *= 2;
    }
  } else {
    lo = est;
    for (std::int32_t step = 1; hi - lo > 1;) {
      const std::int32_t probe = std::min(hi - 1, lo + step);
      if (fromB(probe) != first) {
        hi = probe;
        break;
      }
      lo = probe;
      step *= 2;
    }
  }
  while (hi - lo > 1) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    (fromB(mid) == first ? lo : hi) = mid;
  }
  CopySpan(r.out, first ? r.b : r.a, 0, hi, W);
  CopySpan(r.out, first ? r.a : r.b, hi, W, W);
}

// Beyond this width adjacent columns' angles could round to values out of
// order, and the run search would no longer be exact.
constexpr std::int32_t kDialRunWidthLimit = 1 << 24;

void Dial(std::int32_t code, const Frames& f, float p) {
  const bool clockwise = code == kClockwiseDial;
  const std::int32_t W = f.width;
  if (W == 0) return;
  if (W > kDialRunWidthLimit) {
    reference::RunPattern(code, f, p);
    return;
  }
  const double theta = DialTheta(p);
  const std::int32_t cx = W / 2;
  const std::int32_t cy = f.height / 2;
  for (std::int32_t i = 0; i < f.height; ++i) DialRow(RowAt(f, i), W, i, cx, cy, clockwise, theta);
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
      for (std::int32_t i = 0; i < H; ++i) ThreeSpans(RowAt(f, i), W, 0, t, false);
      return true;
    }
    case kRightToLeft: {
      const std::int32_t t = TrailingEdge(W, p);
      for (std::int32_t i = 0; i < H; ++i) ThreeSpans(RowAt(f, i), W, 0, t, true);
      return true;
    }
    case kTopToBottom:
      SplitRows(f, std::clamp(TrailingEdge(H, p), 0, H), false);
      return true;
    case kBottomToTop:
      SplitRows(f, std::clamp(LeadingEdge(H, p), 0, H), true);
      return true;
    case kCircleFromCenter:
    case kCircleToCenter:
      Ellipse(code, f, p);
      return true;
    case kCheckerboard: {
      const std::int32_t fill = Scaled(tiling.tile, p);
      for (std::int32_t i = 0; i < H; ++i) {
        CellRow(RowAt(f, i), W, CheckerShift(i, tiling) % P, fill, P);
      }
      return true;
    }
    case kHorizontalBlind: {
      const std::int32_t fill = std::clamp(Scaled(P, p), 0, P);
      // Each band: `fill` rows of B, then the rest of the period from A.
      for (std::int32_t band = 0; band < H; band += P) {
        const std::int32_t rows = std::min(P, H - band);
        const Row r = RowAt(f, band);
        SplitRows({r.a, r.b, r.out, W, rows}, std::min(fill, rows), true);
      }
      return true;
    }
    case kVerticalBlind: {
      const std::int32_t fill = Scaled(P, p);
      for (std::int32_t i = 0; i < H; ++i) CellRow(RowAt(f, i), W, 0, fill, P);
      return true;
    }
    case kHorizontalPart: {
      const std::int32_t k = Scaled(W, p);
      for (std::int32_t i = 0; i < H; ++i) {
        ThreeSpans(RowAt(f, i), W, (W - k) / 2, (W + k) / 2, false);
      }
      return true;
    }
    case kVerticalPart: {
      const std::int32_t k = std::clamp(Scaled(H, p), 0, H);
      const Row r = RowAt(f, 0);
      ThreeSpans(r, static_cast<std::int64_t>(W) * H, static_cast<std::int64_t>((H - k) / 2) * W,
                 static_cast<std::int64_t>((H + k) / 2) * W, false);
      return true;
    }
    case kClockwiseDial:
    case kCounterClockwiseDial:
      Dial(code, f, p);
      return true;
    default:
      return false;
  }
}

void MixAudio(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n,
              float p) {
  // The same sum as the cross fade's (addition commutes exactly), so its
  // kernel serves.
  crossfade::BlendSamples(a, b, out, n, p);
}

}  // namespace dravik::wipe
