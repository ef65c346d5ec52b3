#include "vectors/samples.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "dravik/numeric/arith.h"

namespace dravik::vectors {

// For 0 <= w < 1, w = M / 2^E with a 24-bit M and E >= 24, so a product
// u x w of a 16-bit u is exact in double precision, and floor(u x w) is
// floor(u x K / 2^32) >> shift with the 32-bit K = M x 2^(32 - E + shift):
// three 16-bit products (see the vector paths). u x w is whole exactly when
// 2^(E - tz(M)) divides u.
bool MakeExactWeight(float w, ExactWeight* exact) {
  if (!(w >= 0.0f && w < 1.0f)) return false;
  int e = 0;
  const float f = std::frexp(w, &e);  // w = f x 2^e, 0.5 <= f < 1, or 0
  const std::uint32_t m = static_cast<std::uint32_t>(std::ldexp(f, 24));
  const int E = 24 - e;
  const std::uint32_t k = E <= 32 ? m << (32 - E) : m;
  exact->kh = static_cast<std::uint16_t>(k >> 16);
  exact->kl = static_cast<std::uint16_t>(k & 0xFFFF);
  // 16 or more gives 0, as does any further shift.
  exact->shift = E <= 32 ? 0 : (E - 32 < 16 ? E - 32 : 16);
  const int bits = m == 0 ? 0 : E - std::countr_zero(m);  // 2^bits must divide u
  exact->whole = bits >= 16 ? 0xFFFF : static_cast<std::uint16_t>((1u << bits) - 1);
  return true;
}

// The mix: for 2^-12 <= p < 1, p = M / 2^E with 24 <= E <= 36, and every
// operation of the formula is exact in double precision (b x p has 40
// bits, a x (1 - p) at most 16 + E, their sum is a multiple of 2^-E below
// 2^(16 + E)). So the result is trunc(S), S = a + d x p, d = b - a. With
// g = |d| x p:
//   floor(S) = a + floor(g)                  for d >= 0,
//            = a - floor(g) - [g not whole]  for d < 0,
// and trunc(S) adds 1 to a negative floor(S) when g is not whole. |d| fits
// an unsigned 16-bit lane, and so does floor(g). Every step stays in
// 16-bit lanes.
void MixSamples(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n,
                float p) {
  // At the ends of the span the formula gives one input exactly.
  if (p == 0.0f) {
    if (n != 0 && out != a) std::memmove(out, a, n * sizeof *out);
    return;
  }
  if (p == 1.0f) {
    if (n != 0 && out != b) std::memmove(out, b, n * sizeof *out);
    return;
  }
  const Ops& ops = CurrentOps();
  const double wb = p;
  const double wa = 1.0 - wb;
  std::size_t i = 0;
  ExactWeight w;
  if (p >= 0x1p-12f && MakeExactWeight(p, &w)) {
    if (ops.mixExact[0]) i = ops.mixExact[w.shift != 0](w, a, b, out, n);
  } else if (ops.mixDoubles) {
    i = ops.mixDoubles(a, b, out, n, wa, wb);
  }
  for (; i < n; ++i) out[i] = TruncToSample(b[i] * wb + a[i] * wa);
}

void ScaleSamples(const std::int16_t* a, std::int16_t* out, std::size_t n, float w) {
  if (w == 1.0f) {  // the formula gives the input exactly
    if (n != 0 && out != a) std::memmove(out, a, n * sizeof *out);
    return;
  }
  const Ops& ops = CurrentOps();
  const double wa = w;
  std::size_t i = 0;
  ExactWeight exact;
  if (MakeExactWeight(w, &exact)) {
    if (ops.scaleExact[0]) i = ops.scaleExact[exact.shift != 0](exact, a, out, n);
  } else if (ops.scaleDoubles) {
    i = ops.scaleDoubles(a, out, n, wa);
  }
  for (; i < n; ++i) out[i] = TruncToSample(a[i] * wa);
}

}  // namespace dravik::vectors
