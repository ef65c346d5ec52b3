// Correctly rounded sine, cosine and atan2.
//
// Each function first evaluates in double-double arithmetic (about 100
// good bits; atan2, which the wipe calls per row, first tries a quicker
// evaluation good to about 70) and rounds that when the whole error
// interval rounds to one double. Otherwise, which happens for about one
// argument in 2^35, it recomputes with 352-bit fixed-point arithmetic, far
// past the precision any double argument needs to decide its rounding.
//
// The argument reduction multiplies the argument by enough bits of 2/pi
// that its fraction stays exact to beyond 400 bits for every double, so
// huge arguments are as exact as small ones.
//
// Only exact IEEE operations are used (no fused multiply-add: the build
// forbids contraction), so every build and processor gives the same bits.
#include "dravik/numeric/crmath.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace dravik::crmath {

namespace {

// ---------------------------------------------------------------- double-double

struct DD {
  double hi;
  double lo;
};

#include "crmath_tables.inc"

DD TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

DD FastTwoSum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

// Dekker's exact product; the operands stay far below 2^996 here.
DD TwoProd(double a, double b) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double p = a * b;
  const double ca = kSplit * a;
  const double ah = ca - (ca - a);
  const double al = a - ah;
  const double cb = kSplit * b;
  const double bh = cb - (cb - b);
  const double bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DD Add(DD a, DD b) {
  DD s = TwoSum(a.hi, b.hi);
  const DD t = TwoSum(a.lo, b.lo);
  s.lo += t.hi;
  s = FastTwoSum(s.hi, s.lo);
  s.lo += t.lo;
  return FastTwoSum(s.hi, s.lo);
}

DD Add(DD a, double b) {
  DD s = TwoSum(a.hi, b);
  s.lo += a.lo;
  return FastTwoSum(s.hi, s.lo);
}

DD Neg(DD a) { return {-a.hi, -a.lo}; }

DD Mul(DD a, DD b) {
  DD p = TwoProd(a.hi, b.hi);
  p.lo += a.hi * b.lo + a.lo * b.hi;
  return FastTwoSum(p.hi, p.lo);
}

DD Mul(DD a, double b) {
  DD p = TwoProd(a.hi, b);
  p.lo += a.lo * b;
  return FastTwoSum(p.hi, p.lo);
}

DD Div(DD a, DD b) {
  const double q1 = a.hi / b.hi;
  DD r = Add(a, Neg(Mul(b, q1)));
  const double q2 = r.hi / b.hi;
  r = Add(r, Neg(Mul(b, q2)));
  const double q3 = r.hi / b.hi;
  return Add(FastTwoSum(q1, q2), q3);
}

// The double-double evaluations below stay within about 2^-100 of the
// exact value, relative; this bound is four thousand times that.
constexpr double kFastError = 0x1p-88;
// atan2's first, quicker evaluation stays within about 2^-70.
constexpr double kQuickError = 0x1p-66;

// Rounds v when every value within `error` (relative) of it rounds to the
// same double; false when the exact value may lie across a rounding
// boundary.
bool RoundFast(DD v, double* out, double error = kFastError) {
  const double err = std::fabs(v.hi) * error;
  const double up = v.hi + (v.lo + err);
  const double down = v.hi + (v.lo - err);
  if (up != down) return false;
  *out = up;
  return true;
}

std::atomic<unsigned long long> g_fallbacks{0};

// ---------------------------------------------------------------- fixed point

// An unsigned magnitude of kLimbs 32-bit limbs, least significant first,
// with kFractionBits of them after the binary point, and a sign.
constexpr int kLimbs = 12;
constexpr int kFractionBits = 352;

struct Fix {
  std::uint32_t w[kLimbs] = {};
  bool neg = false;
};

Fix FixFromLimbs(const std::uint32_t (&limbs)[kLimbs]) {
  Fix f;
  std::memcpy(f.w, limbs, sizeof f.w);
  return f;
}

bool IsZero(const Fix& a) {
  for (std::uint32_t v : a.w) {
    if (v) return false;
  }
  return true;
}

int CompareMagnitude(const Fix& a, const Fix& b) {
  for (int i = kLimbs - 1; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

Fix AddMagnitude(const Fix& a, const Fix& b) {
  Fix r;
  std::uint64_t carry = 0;
  for (int i = 0; i < kLimbs; ++i) {
    const std::uint64_t t = static_cast<std::uint64_t>(a.w[i]) + b.w[i] + carry;
    r.w[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  return r;
}

Fix SubMagnitude(const Fix& a, const Fix& b) {  // |a| >= |b|
  Fix r;
  std::int64_t borrow = 0;
  for (int i = 0; i < kLimbs; ++i) {
    std::int64_t t = static_cast<std::int64_t>(a.w[i]) - b.w[i] - borrow;
    borrow = t < 0;
    if (t < 0) t += static_cast<std::int64_t>(1) << 32;
    r.w[i] = static_cast<std::uint32_t>(t);
  }
  return r;
}

Fix Add(const Fix& a, const Fix& b) {
  Fix r;
  if (a.neg == b.neg) {
    r = AddMagnitude(a, b);
    r.neg = a.neg;
  } else if (CompareMagnitude(a, b) >= 0) {
    r = SubMagnitude(a, b);
    r.neg = a.neg;
  } else {
    r = SubMagnitude(b, a);
    r.neg = b.neg;
  }
  return r;
}

Fix Neg(Fix a) {
  a.neg = !a.neg;
  return a;
}

Fix Sub(const Fix& a, const Fix& b) { return Add(a, Neg(b)); }

// The product, truncated to kFractionBits (the integer parts here stay small).
Fix Mul(const Fix& a, const Fix& b) {
  std::uint32_t p[2 * kLimbs] = {};
  for (int i = 0; i < kLimbs; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < kLimbs; ++j) {
      const std::uint64_t t = static_cast<std::uint64_t>(a.w[i]) * b.w[j] + p[i + j] + carry;
      p[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    p[i + kLimbs] = static_cast<std::uint32_t>(carry);
  }
  Fix r;
  constexpr int kShift = kFractionBits / 32;
  for (int i = 0; i < kLimbs; ++i) r.w[i] = p[i + kShift];
  r.neg = a.neg != b.neg;
  return r;
}

Fix DivSmall(const Fix& a, std::uint32_t d) {
  Fix r;
  std::uint64_t rem = 0;
  for (int i = kLimbs - 1; i >= 0; --i) {
    const std::uint64_t t = (rem << 32) | a.w[i];
    r.w[i] = static_cast<std::uint32_t>(t / d);
    rem = t % d;
  }
  r.neg = a.neg;
  return r;
}

// Adds the bits of `value` << `shift` into the limbs (shift may be
// negative: the bits below the last limb are dropped).
void AddShifted(std::uint32_t* w, int limbs, std::uint64_t value, int shift) {
  while (shift < 0 && value) {
    const int s = shift < -63 ? 63 : -shift;
    value >>= s;
    shift += s;
  }
  if (!value) return;
  int limb = shift / 32;
  const int bit = shift % 32;
  // value << bit spans at most three limbs.
  std::uint64_t lowPart = (value << bit) & 0xFFFFFFFFFFFFFFFFull;
  std::uint64_t highPart = bit ? value >> (64 - bit) : 0;
  std::uint64_t carry = 0;
  for (int k = 0; limb < limbs && (k < 3 || carry); ++k, ++limb) {
    std::uint64_t piece = k == 0   ? (lowPart & 0xFFFFFFFFu)
                          : k == 1 ? (lowPart >> 32)
                          : k == 2 ? highPart
                                   : 0;
    const std::uint64_t t = static_cast<std::uint64_t>(w[limb]) + piece + carry;
    w[limb] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
}

// The exact value of a finite double, truncated below the last limb.
Fix FixFromDouble(double d) {
  Fix r;
  r.neg = std::signbit(d);
  d = std::fabs(d);
  if (d == 0.0) return r;
  int e = 0;
  const double m = std::frexp(d, &e);  // d = m 2^e, m in [0.5, 1)
  const auto mant = static_cast<std::uint64_t>(std::ldexp(m, 53));
  AddShifted(r.w, kLimbs, mant, e - 53 + kFractionBits);
  return r;
}

Fix FixFromDd(DD v) { return Add(FixFromDouble(v.hi), FixFromDouble(v.lo)); }

// The double nearest to a x 2^scale, ties to even, subnormals included.
double RoundFix(const Fix& a, int scale = 0) {
  int top = -1;
  for (int i = kLimbs - 1; i >= 0 && top < 0; --i) {
    if (a.w[i]) top = 32 * i + 31 - __builtin_clz(a.w[i]);
  }
  if (top < 0) return a.neg ? -0.0 : 0.0;
  auto bitAt = [&](int pos) -> std::uint64_t {
    return pos < 0 ? 0 : (a.w[pos / 32] >> (pos % 32)) & 1u;
  };
  // The value's binary exponent, and how many bits the double keeps.
  const int exponent = top - kFractionBits + scale;
  int keep = 53;
  if (exponent < -1022) keep = 53 - (-1022 - exponent);
  if (keep < 0) keep = 0;
  std::uint64_t mant = 0;
  for (int k = 0; k < keep; ++k) mant = (mant << 1) | bitAt(top - k);
  const int roundPos = top - keep;
  const bool roundBit = bitAt(roundPos);
  bool sticky = false;
  for (int pos = roundPos - 1; pos >= 0 && !sticky; --pos) sticky = bitAt(pos);
  if (roundBit && (sticky || (mant & 1))) ++mant;
  // mant x 2^(roundPos + 1 - kFractionBits + scale); the product is exact.
  const double r = std::ldexp(static_cast<double>(mant), roundPos + 1 - kFractionBits + scale);
  return a.neg ? -r : r;
}

// ---------------------------------------------------------------- reduction

// |x| = (4n + quadrant + fraction) x pi/2, the fraction in [-1/2, 1/2).
constexpr int kFractionWords = 13;
struct Reduction {
  int quadrant = 0;
  bool negative = false;
  std::uint32_t words[kFractionWords] = {};  // |fraction|, most significant first
};

// Multiplies the argument's 53-bit integer mantissa by a window of 2/pi
// wide enough that everything left out is a multiple of 4 (above) or far
// below the fraction bits kept.
Reduction Reduce(double ax) {
  constexpr int kWindow = 17;         // words of 2/pi multiplied
  constexpr int kProduct = kWindow + 2;
  int e = 0;
  const double m = std::frexp(ax, &e);
  const auto mant = static_cast<std::uint64_t>(std::ldexp(m, 53));
  e -= 53;  // ax = mant x 2^e
  const int first = e >= 34 ? (e - 2) / 32 : 0;
  std::uint32_t p[kProduct] = {};
  for (int j = first; j < first + kWindow; ++j) {
    const int at = 32 * (first + kWindow - 1 - j);
    AddShifted(p, kProduct, (mant & 0xFFFFFFFFu) * kTwoOverPi[j], at);
    AddShifted(p, kProduct, (mant >> 32) * kTwoOverPi[j], at + 32);
  }
  // p x 2^(e - 32 (first + kWindow)) is the product; s bits are fraction.
  const int s = 32 * (first + kWindow) - e;
  auto bitAt = [&](int pos) -> std::uint32_t { return (p[pos / 32] >> (pos % 32)) & 1u; };
  auto wordBelow = [&](int pos) -> std::uint32_t {  // bits [pos - 32, pos)
    std::uint32_t v = 0;
    for (int k = 1; k <= 32; ++k) v = (v << 1) | bitAt(pos - k);
    return v;
  };
  Reduction r;
  r.quadrant = static_cast<int>(bitAt(s) | (bitAt(s + 1) << 1));
  for (int k = 0; k < kFractionWords; ++k) r.words[k] = wordBelow(s - 32 * k);
  if (r.words[0] & 0x80000000u) {  // fraction >= 1/2: the next quadrant, less 1 - fraction
    r.quadrant = (r.quadrant + 1) & 3;
    r.negative = true;
    std::uint64_t carry = 1;
    for (int k = kFractionWords - 1; k >= 0; --k) {
      const std::uint64_t t = static_cast<std::uint64_t>(~r.words[k]) + carry;
      r.words[k] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  }
  return r;
}

// The reduced argument fraction x pi/2, in double-double.
DD ReducedDd(const Reduction& r) {
  int lead = 0;
  while (lead < kFractionWords && r.words[lead] == 0) ++lead;
  DD f{0.0, 0.0};
  const int last = lead + 5 < kFractionWords ? lead + 5 : kFractionWords - 1;
  for (int k = last; k >= lead; --k) f = Add(f, std::ldexp(static_cast<double>(r.words[k]), -32 * (k + 1)));
  f = Mul(f, kPiOver2Dd);
  return r.negative ? Neg(f) : f;
}

Fix ReducedFix(const Reduction& r) {
  Fix f;
  for (int k = 0; k < kLimbs - 1; ++k) f.w[kLimbs - 2 - k] = r.words[k];
  f = Mul(f, FixFromLimbs(kPiOver2Fix));
  f.neg = r.negative;
  return f;
}

// ---------------------------------------------------------------- sin and cos

// sin r and cos r for |r| <= pi/4, by their Taylor series.
DD SinDd(DD r) {
  const DD r2 = Mul(r, r);
  DD s = kSinCoef[kSinCosTerms - 1];
  for (int k = kSinCosTerms - 2; k >= 0; --k) s = Add(Mul(s, r2), kSinCoef[k]);
  return Add(r, Mul(Mul(r, r2), s));
}

DD CosDd(DD r) {
  const DD r2 = Mul(r, r);
  DD c = kCosCoef[kSinCosTerms - 1];
  for (int k = kSinCosTerms - 2; k >= 0; --k) c = Add(Mul(c, r2), kCosCoef[k]);
  return Add(Mul(r2, c), 1.0);
}

Fix SinFix(const Fix& r) {
  const Fix r2 = Mul(r, r);
  Fix term = r;
  Fix sum = r;
  for (std::uint32_t n = 1; n < 200; ++n) {
    term = DivSmall(Mul(term, r2), (2 * n) * (2 * n + 1));
    if (IsZero(term)) break;
    sum = (n & 1) ? Sub(sum, term) : Add(sum, term);
  }
  return sum;
}

Fix CosFix(const Fix& r) {
  const Fix r2 = Mul(r, r);
  Fix one;
  one.w[kLimbs - 1] = 1;
  Fix term = one;
  Fix sum = one;
  for (std::uint32_t n = 1; n < 200; ++n) {
    term = DivSmall(Mul(term, r2), (2 * n - 1) * (2 * n));
    if (IsZero(term)) break;
    sum = (n & 1) ? Sub(sum, term) : Add(sum, term);
  }
  return sum;
}

// Which of sin r and cos r, and its sign, gives sin or cos in a quadrant.
struct QuadrantRule {
  bool useSin;
  bool negate;
};
QuadrantRule SinRule(int q) { return {q % 2 == 0, q >= 2}; }
QuadrantRule CosRule(int q) { return {q % 2 == 1, q == 1 || q == 2}; }

enum class Wave { Sin, Cos };

double WaveExact(Wave wave, double x) {
  const double ax = std::fabs(x);
  Reduction red;
  Fix r;
  if (ax <= kPiOver4) {
    r = FixFromDouble(ax);
  } else {
    red = Reduce(ax);
    r = ReducedFix(red);
  }
  const QuadrantRule rule = wave == Wave::Sin ? SinRule(red.quadrant) : CosRule(red.quadrant);
  Fix v = rule.useSin ? SinFix(r) : CosFix(r);
  if (rule.negate) v = Neg(v);
  if (wave == Wave::Sin && std::signbit(x)) v = Neg(v);
  return RoundFix(v);
}

double Evaluate(Wave wave, double x) {
  if (!std::isfinite(x)) return x - x;  // NaN, and the invalid result for infinities
  const double ax = std::fabs(x);
  // Below 2^-27 the series' second term is under a quarter of the gap
  // below the first, so the first is the rounded value.
  if (ax < 0x1p-27) return wave == Wave::Sin ? x : 1.0;
  DD r;
  QuadrantRule rule;
  if (ax <= kPiOver4) {
    r = {ax, 0.0};
    rule = wave == Wave::Sin ? SinRule(0) : CosRule(0);
  } else {
    const Reduction red = Reduce(ax);
    r = ReducedDd(red);
    rule = wave == Wave::Sin ? SinRule(red.quadrant) : CosRule(red.quadrant);
  }
  DD v = rule.useSin ? SinDd(r) : CosDd(r);
  if (rule.negate) v = Neg(v);
  if (wave == Wave::Sin && std::signbit(x)) v = Neg(v);
  double out = 0.0;
  if (RoundFast(v, &out)) return out;
  g_fallbacks.fetch_add(1, std::memory_order_relaxed);
  return WaveExact(wave, x);
}

// ---------------------------------------------------------------- atan2

// atan z for 0 <= z <= 1: atan(k/64) + atan t, t = (z - k/64) / (1 + z k/64).
DD AtanDd(DD z) {
  const int k = static_cast<int>(z.hi * 64.0 + 0.5);
  const double c = k / 64.0;
  const DD t = Div(Add(z, -c), Add(Mul(z, c), 1.0));
  const DD t2 = Mul(t, t);
  DD s = kAtanCoef[kAtanTerms - 1];
  for (int i = kAtanTerms - 2; i >= 0; --i) s = Add(Mul(s, t2), kAtanCoef[i]);
  return Add(kAtanOfSixtyFourths[k], Add(t, Mul(Mul(t, t2), s)));
}

// The angle of (ax, ay) in the first quadrant, both finite, not both
// zero, and scaled so that the larger lies in [1, 2).
DD FirstQuadrantDd(double ax, double ay) {
  if (ay <= ax) return AtanDd(Div({ay, 0.0}, {ax, 0.0}));
  return Add(kPiOver2Dd, Neg(AtanDd(Div({ax, 0.0}, {ay, 0.0}))));
}

// The same angle to about 2^-70, which decides nearly every rounding:
// atan(k/256) + atan t, t = (ay - c ax) / (ax + c ay) with c = k/256 near
// ay/ax, so |t| <= 1/512 and only t itself needs more than a double.
DD FirstQuadrantQuick(double ax, double ay) {
  const bool steep = ay > ax;
  const double u = steep ? ay : ax;  // the larger, in [1, 2)
  const double v = steep ? ax : ay;
  const int k = static_cast<int>(v / u * 256.0 + 0.5);
  const double c = k / 256.0;
  const DD cu = TwoProd(c, u);
  const DD cv = TwoProd(c, v);
  const DD num = Add(TwoSum(v, -cu.hi), -cu.lo);
  const DD den = Add(TwoSum(u, cv.hi), cv.lo);
  const double th = num.hi / den.hi;
  const DD back = TwoProd(th, den.hi);
  const double tl = ((num.hi - back.hi) - back.lo + num.lo - th * den.lo) / den.hi;
  const double t2 = th * th;
  const double tail =
      t2 * (kAtanCoef[0].hi + t2 * (kAtanCoef[1].hi + t2 * (kAtanCoef[2].hi + t2 * kAtanCoef[3].hi)));
  const DD head = TwoSum(kAtanOf256ths[k].hi, th);
  DD angle = FastTwoSum(head.hi, head.lo + (kAtanOf256ths[k].lo + tl + th * tail));
  if (steep) angle = Add(kPiOver2Dd, Neg(angle));
  return angle;
}

// Newton's method on ax sin t - ay cos t = 0 from the double-double angle:
// each step multiplies the error by about 2^-52.
Fix FirstQuadrantFix(double ax, double ay) {
  const Fix X = FixFromDouble(ax);
  const Fix Y = FixFromDouble(ay);
  Fix t = FixFromDd(FirstQuadrantDd(ax, ay));
  for (int step = 0; step < 5; ++step) {
    const Fix s = SinFix(t);
    const Fix c = CosFix(t);
    const double f = RoundFix(Sub(Mul(X, s), Mul(Y, c)));
    const double g = RoundFix(Add(Mul(X, c), Mul(Y, s)));
    t = Sub(t, FixFromDouble(f / g));
  }
  return t;
}

// frexp's exponent of a finite nonzero double: |d| in [2^(e-1), 2^e).
int Exponent(double d) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased != 0) return biased - 1022;
  int e = 0;
  std::frexp(d, &e);  // subnormal
  return e;
}

// 2^e for -1022 <= e <= 1023.
double PowerOfTwo(int e) {
  const std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
  double d = 0.0;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

struct Atan2Setup {
  bool done = false;
  double result = 0.0;
  double ax = 0.0, ay = 0.0;  // scaled
};

// Special values, the tiny ratios that round as y / x does, and the
// scaling that keeps the double-double arithmetic away from its limits.
Atan2Setup PrepareAtan2(double y, double x) {
  Atan2Setup s;
  s.done = true;
  if (std::isnan(x) || std::isnan(y)) {
    s.result = x + y;
    return s;
  }
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  const bool west = std::signbit(x);
  if (ay == 0.0) {
    s.result = west ? std::copysign(kPi, y) : y;
    return s;
  }
  if (std::isinf(ax) || std::isinf(ay)) {
    double r;
    if (std::isinf(ax) && std::isinf(ay)) {
      r = west ? kThreePiOver4 : kPiOver4;
    } else if (std::isinf(ay)) {
      r = kPiOver2;
    } else {
      r = west ? kPi : 0.0;
    }
    s.result = std::copysign(r, y);
    return s;
  }
  if (ax == 0.0) {
    s.result = std::copysign(kPiOver2, y);
    return s;
  }
  const int ex = Exponent(ax);
  const int ey = Exponent(ay);
  // Below 2^-62 the series' second term is smaller than the nearest a
  // quotient of two doubles can come to a rounding boundary.
  if (!west && ey - ex < -62) {
    s.result = y / x;
    return s;
  }
  // A power of two in two factors, each a normal double, so the scaling
  // is exact but where it makes a subnormal (which ldexp rounds alike).
  const int scale = (ex > ey ? ex : ey) - 1;
  const double half = PowerOfTwo(-scale / 2);
  const double rest = PowerOfTwo(-scale - (-scale / 2));
  s.ax = ax * half * rest;
  s.ay = ay * half * rest;
  s.done = false;
  return s;
}

}  // namespace

double Sin(double x) { return Evaluate(Wave::Sin, x); }
double Cos(double x) { return Evaluate(Wave::Cos, x); }

namespace {

double Atan2Phases(double y, double x, bool quick) {
  const Atan2Setup s = PrepareAtan2(y, x);
  if (s.done) return s.result;
  auto place = [&](DD v) {
    if (std::signbit(x)) v = Add(kPiDd, Neg(v));
    return std::signbit(y) ? Neg(v) : v;
  };
  double out = 0.0;
  if (quick && RoundFast(place(FirstQuadrantQuick(s.ax, s.ay)), &out, kQuickError)) return out;
  if (RoundFast(place(FirstQuadrantDd(s.ax, s.ay)), &out)) return out;
  g_fallbacks.fetch_add(1, std::memory_order_relaxed);
  return detail::Atan2Exact(y, x);
}

}  // namespace

double Atan2(double y, double x) { return Atan2Phases(y, x, true); }

namespace detail {

double SinExact(double x) {
  if (!std::isfinite(x)) return x - x;
  if (std::fabs(x) < 0x1p-27) return x;
  return WaveExact(Wave::Sin, x);
}

double CosExact(double x) {
  if (!std::isfinite(x)) return x - x;
  if (std::fabs(x) < 0x1p-27) return 1.0;
  return WaveExact(Wave::Cos, x);
}

double Atan2Exact(double y, double x) {
  const Atan2Setup s = PrepareAtan2(y, x);
  if (s.done) return s.result;
  Fix v = FirstQuadrantFix(s.ax, s.ay);
  if (std::signbit(x)) v = Sub(FixFromLimbs(kPiFix), v);
  if (std::signbit(y)) v = Neg(v);
  return RoundFix(v);
}

double Atan2WithoutQuickPhase(double y, double x) { return Atan2Phases(y, x, false); }

unsigned long long Fallbacks() { return g_fallbacks.load(std::memory_order_relaxed); }

}  // namespace detail

}  // namespace dravik::crmath
