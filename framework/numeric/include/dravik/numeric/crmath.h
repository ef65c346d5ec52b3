// Correctly rounded sine, cosine and two-argument arc tangent.
//
// The effects' bytes depend on these functions (the watermark's turning,
// the wipe's dials), and C libraries differ in the last place for a small
// share of arguments, so every build carries this one implementation: each
// result is the double nearest to the exact value (ties cannot occur for
// these functions at nonzero arguments), which is what every correctly
// rounded library gives. Special values follow the C library's rules.
#pragma once

namespace dravik::crmath {

double Sin(double x);
double Cos(double x);
double Atan2(double y, double x);

namespace detail {
// The slow exact paths alone, which the fast paths fall back to when a
// double-double result lies too near a rounding boundary; tests hold the
// two against each other.
double SinExact(double x);
double CosExact(double x);
double Atan2Exact(double y, double x);
// atan2 from its double-double phase on, which the quick phase leaves
// only about one argument in 2^13.
double Atan2WithoutQuickPhase(double y, double x);
// How often a fast path fell back since the start of the process.
unsigned long long Fallbacks();
}  // namespace detail

}  // namespace dravik::crmath
