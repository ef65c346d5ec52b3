// Counts, over sampled arguments of the ranges the effects use, where the
// C library's sine, cosine and atan2 differ from the correctly rounded
// ones, and prints the first few such arguments for a high-precision
// check.  crmath_compare [samples [shown]]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "dravik/numeric/crmath.h"

int main(int argc, char** argv) {
  const long samples = argc > 1 ? std::atol(argv[1]) : 10000000;
  const long show = argc > 2 ? std::atol(argv[2]) : 20;
  std::mt19937_64 rng(20261225);
  std::uniform_int_distribution<int> turns(-1000, 1000);
  std::uniform_int_distribution<int> frames(1, 600);
  std::uniform_int_distribution<int> row(-2160, 2160);
  std::uniform_int_distribution<int> col(-3840, 3840);
  long cosDiff = 0;
  long atanDiff = 0;
  long shown = 0;
  for (long i = 0; i < samples; ++i) {
    // The watermark's turning: 2 x turns x t x pi.
    const int n = frames(rng);
    const double t = static_cast<double>(std::uniform_int_distribution<int>(0, n)(rng)) / n;
    const double a = 2.0 * static_cast<double>(turns(rng)) * t * 3.141592653589793;
    if (std::cos(a) != dravik::crmath::Cos(a)) {
      ++cosDiff;
      if (shown++ < show) std::printf("cos %a libm %a ours %a\n", a, std::cos(a), dravik::crmath::Cos(a));
    }
    // The wipe's dials: pixel offsets from the centre of a frame up to 4K.
    const double y = row(rng);
    const double x = col(rng);
    if (std::atan2(y, x) != dravik::crmath::Atan2(y, x)) {
      ++atanDiff;
      if (shown++ < show) {
        std::printf("atan2 %a %a libm %a ours %a\n", y, x, std::atan2(y, x), dravik::crmath::Atan2(y, x));
      }
    }
  }
  std::printf("samples %ld: cos differs %ld, atan2 differs %ld, fallbacks %llu\n", samples, cosDiff,
              atanDiff, dravik::crmath::detail::Fallbacks());
  return 0;
}
