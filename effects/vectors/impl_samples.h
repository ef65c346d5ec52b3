// The sample kernels over a vector type V; see impl_bytes.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vectors/ops.h"

namespace dravik::vectors {
namespace {

// floor(u x K / 2^32) >> shift for unsigned 16-bit u: the high word of
// u x kh plus the carry out of its low word added to the high word of
// u x kl.
template <bool Shift, class R, class C>
R ExactProduct(R u, R kh, R kl, C shift) {
  const R low = MulhiU16(u, kl);
  const R mid = Add16(Mullo16(u, kh), low);
  R g = AddCarry16(MulhiU16(u, kh), low, mid);
  if constexpr (Shift) g = Srl16(g, shift);
  return g;
}

// trunc(a + (b - a) x p), exact for 2^-12 <= p < 1 (see common/samples.cpp).
template <class V, bool Shift>
std::size_t MixExact(const ExactWeight& w, const std::int16_t* a, const std::int16_t* b,
                     std::int16_t* out, std::size_t n) {
  using R = typename V::R;
  constexpr std::size_t L = V::kBytes / 2;
  const R kh = V::Set16(static_cast<std::int16_t>(w.kh));
  const R kl = V::Set16(static_cast<std::int16_t>(w.kl));
  const R whole = V::Set16(static_cast<std::int16_t>(w.whole));
  const auto shift = V::Count(w.shift);
  const R zero = V::Zero();
  std::size_t i = 0;
  for (; i + L <= n; i += L) {
    const R va = V::Load(a + i);
    const R vb = V::Load(b + i);
    const R negative = CmpGt16(va, vb);  // d < 0
    const R ad = Sub16(Max16(va, vb), Min16(va, vb));
    const R g = ExactProduct<Shift>(ad, kh, kl, shift);
    const R isWhole = CmpEq16(And(ad, whole), zero);
    // For d < 0, a + ~floor(g) = a - floor(g) - 1, and the 1 comes back when g is whole.
    const R floorS = Sub16(Add16(va, Xor(g, negative)), And(isWhole, negative));
    const R up = AndNot(isWhole, CmpGt16(zero, floorS));
    V::Store(out + i, Sub16(floorS, up));
  }
  return i;
}

// trunc(a x w) = sign(a) x floor(|a| x w), exact for 0 <= w < 1.
template <class V, bool Shift>
std::size_t ScaleExact(const ExactWeight& w, const std::int16_t* a, std::int16_t* out,
                       std::size_t n) {
  using R = typename V::R;
  constexpr std::size_t L = V::kBytes / 2;
  const R kh = V::Set16(static_cast<std::int16_t>(w.kh));
  const R kl = V::Set16(static_cast<std::int16_t>(w.kl));
  const auto shift = V::Count(w.shift);
  std::size_t i = 0;
  for (; i + L <= n; i += L) {
    const R va = V::Load(a + i);
    // t < 32768 as w < 1, so its negation is a sample.
    const R t = ExactProduct<Shift>(Abs16(va), kh, kl, shift);
    V::Store(out + i, CopySign16(t, va));
  }
  return i;
}

}  // namespace
}  // namespace dravik::vectors
