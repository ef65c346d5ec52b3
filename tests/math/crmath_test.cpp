/*
 * Checks sine, cosine and arctangent bit for bit, first against tables of precomputed results,
 * then against the exact routines in detail. The tables store doubles as 64-bit patterns, D and B
 * convert between pattern and value, and ExpectUnary and ExpectBinary run a table through a
 * function pointer, so one table serves both the public function and its internal variants. The
 * agreement test takes the exact routines as its reference, which the table test before it checks
 * separately. The last test covers signed zeros, infinities and NaN.
 */
#include "dravik/numeric/crmath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

// Raw bits keep table entries free of decimal rounding and tell -0.0 from 0.0.
struct UnaryCase {
  std::uint64_t arg;
  std::uint64_t expected;
};
struct BinaryCase {
  std::uint64_t y;
  std::uint64_t x;
  std::uint64_t expected;
};

#include "crmath_cases.inc"

using dravik::crmath::Atan2;
using dravik::crmath::Cos;
using dravik::crmath::Sin;
namespace detail = dravik::crmath::detail;

double D(std::uint64_t bits) { return std::bit_cast<double>(bits); }
// Tests compare bits because == calls -0.0 and 0.0 equal and would miss a wrong sign.
std::uint64_t B(double d) { return std::bit_cast<std::uint64_t>(d); }

template <std::size_t N>
void ExpectUnary(const UnaryCase (&cases)[N], double (*f)(double), const char* name) {
  int wrong = 0;
  for (const UnaryCase& c : cases) {
    const double got = f(D(c.arg));
    // wrong++ runs only on a mismatch, so all misses are counted but just the first ten are
    // printed.
    if (B(got) != c.expected && wrong++ < 10) {
      ADD_FAILURE() << name << "(" << std::hexfloat << D(c.arg) << ") = " << got << ", want "
                    << D(c.expected);
    }
  }
  EXPECT_EQ(wrong, 0) << name << ": " << wrong << " of " << N << " cases";
}

template <std::size_t N>
void ExpectBinary(const BinaryCase (&cases)[N], double (*f)(double, double), const char* name) {
  int wrong = 0;
  for (const BinaryCase& c : cases) {
    const double got = f(D(c.y), D(c.x));
    if (B(got) != c.expected && wrong++ < 10) {
      ADD_FAILURE() << name << "(" << std::hexfloat << D(c.y) << ", " << D(c.x) << ") = " << got
                    << ", want " << D(c.expected);
    }
  }
  EXPECT_EQ(wrong, 0) << name << ": " << wrong << " of " << N << " cases";
}

// The tables hold the doubles nearest to the exact values, worked out at
// 400 bits: the watermark's turning angles, the wipe's pixel offsets, huge
// arguments and arguments next to multiples of pi/2.
TEST(CorrectlyRounded, MatchesHighPrecisionTable) {
  ExpectUnary(kCosCases, Cos, "Cos");
  ExpectUnary(kSinCases, Sin, "Sin");
  ExpectBinary(kAtan2Cases, Atan2, "Atan2");
  ExpectBinary(kAtan2Cases, detail::Atan2WithoutQuickPhase, "Atan2WithoutQuickPhase");
}

// The fixed-point paths decide the few roundings the fast paths leave
// open, so they must be right on their own.
TEST(CorrectlyRounded, ExactPathsMatchHighPrecisionTable) {
  ExpectUnary(kCosCases, detail::CosExact, "CosExact");
  ExpectUnary(kSinCases, detail::SinExact, "SinExact");
  ExpectBinary(kAtan2Cases, detail::Atan2Exact, "Atan2Exact");
}

// A rounding the fast path accepts must be the one the exact path gives,
// over arguments the table does not hold.
TEST(CorrectlyRounded, FastPathsAgreeWithExactPaths) {
  // The fixed seed makes a failing argument come up again when the same build is rerun.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> angle(-20.0, 20.0);
  std::uniform_int_distribution<int> pixel(-2160, 2160);
  std::uniform_real_distribution<double> exponent(-60.0, 60.0);
  for (int i = 0; i < 3000; ++i) {
    // Even passes scale the angle by a power of two to reach tiny and huge arguments; the cast
    // drops the fraction, so angle 3.0 with exponent 4.7 gives 3.0 * 2^4 = 48.
    const double a = i % 2 ? angle(rng) : std::ldexp(angle(rng), static_cast<int>(exponent(rng)));
    ASSERT_EQ(B(Cos(a)), B(detail::CosExact(a))) << std::hexfloat << a;
    ASSERT_EQ(B(Sin(a)), B(detail::SinExact(a))) << std::hexfloat << a;
    const double y = i % 2 ? pixel(rng) : std::ldexp(angle(rng), static_cast<int>(exponent(rng)));
    const double x = i % 2 ? pixel(rng) : angle(rng);
    const double exact = detail::Atan2Exact(y, x);
    ASSERT_EQ(B(Atan2(y, x)), B(exact)) << std::hexfloat << y << ", " << x;
    ASSERT_EQ(B(detail::Atan2WithoutQuickPhase(y, x)), B(exact)) << std::hexfloat << y << ", " << x;
  }
}

TEST(CorrectlyRounded, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double pi = 0x1.921fb54442d18p+1;
  const double halfPi = 0x1.921fb54442d18p+0;
  const double quarterPi = 0x1.921fb54442d18p-1;
  const double threeQuarterPi = 0x1.2d97c7f3321d2p+1;
  struct Case {
    double y, x, want;
  };
  // 2^-1000 / 2^30 = 2^-1030 lies below the smallest normal double, 2^-1022, so that row needs a
  // subnormal result.
  const Case cases[] = {
      {0.0, 1.0, 0.0},         {-0.0, 1.0, -0.0},       {0.0, 0.0, 0.0},
      {-0.0, 0.0, -0.0},       {0.0, -0.0, pi},         {-0.0, -0.0, -pi},
      {0.0, -1.0, pi},         {-0.0, -1.0, -pi},       {1.0, 0.0, halfPi},
      {-1.0, -0.0, -halfPi},   {inf, inf, quarterPi},   {-inf, inf, -quarterPi},
      {inf, -inf, threeQuarterPi}, {-inf, -inf, -threeQuarterPi}, {inf, 5.0, halfPi},
      {-inf, -5.0, -halfPi},   {5.0, inf, 0.0},         {-5.0, inf, -0.0},
      {5.0, -inf, pi},         {-5.0, -inf, -pi},       {0x1p-1000, 0x1p30, 0x1p-1030},
      {-3.0, 0x1p70, -3.0 / 0x1p70},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(B(Atan2(c.y, c.x)), B(c.want)) << c.y << ", " << c.x;
  }
  // NaN equals nothing, itself included, so these go through isnan.
  EXPECT_TRUE(std::isnan(Atan2(nan, 1.0)));
  EXPECT_TRUE(std::isnan(Atan2(1.0, nan)));
  for (double v : {inf, -inf, nan}) {
    EXPECT_TRUE(std::isnan(Sin(v))) << v;
    EXPECT_TRUE(std::isnan(Cos(v))) << v;
  }
  EXPECT_EQ(B(Sin(-0.0)), B(-0.0));
  EXPECT_EQ(B(Sin(0.0)), B(0.0));
  EXPECT_EQ(Cos(-0.0), 1.0);
  // sin x is about x - x^3/6; at 2^-40 the cubic term is near 2^-123, far below half the spacing
  // of doubles there, so the argument itself is the rounded result.
  EXPECT_EQ(B(Sin(-0x1p-40)), B(-0x1p-40));
}

}  // namespace
