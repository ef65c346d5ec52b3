// The watermark's blend over a vector type V; see impl_bytes.h. Each
// finishes its span, the tail byte by byte from the doubles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vectors/watermark_ops.h"

namespace dravik::vectors {
namespace {

inline std::uint8_t BlendByte(std::uint8_t v, std::uint8_t s, const double* vk, const double* sa) {
  return static_cast<std::uint8_t>(TruncSd(vk[v] + sa[s]));
}

void BlendTail(const std::uint8_t* bg, const std::uint8_t* s, std::uint8_t* out, std::size_t n,
               const BlendWeights& w) {
  for (std::size_t i = 0; i < n; ++i) out[i] = BlendByte(bg[i], s[i], w.vk, w.sa);
}

// The bytes of one block whose fixed-point sums were too close to a whole
// number, redone from the products; the block's inputs are saved before it
// is stored (bg may be out).
template <class V, class R>
void Redo(std::uint64_t doubtful, R v, R sv, std::uint8_t* out, const BlendWeights& w) {
  std::uint8_t vb[V::kBytes], sb[V::kBytes];
  V::Store(vb, v);
  V::Store(sb, sv);
  // Local copies: stores through out could otherwise alias the tables.
  const double* vk = w.vk;
  const double* sa = w.sa;
  while (doubtful != 0) {
    const int b = __builtin_ctzll(doubtful);
    out[b] = BlendByte(vb[b], sb[b], vk, sa);
    doubtful &= doubtful - 1;
  }
}

template <class V>
typename V::R WeightPair(std::int32_t k, std::int32_t a) {
  return V::Set32(static_cast<std::int32_t>(static_cast<std::uint32_t>(k & 0xFFFF) |
                                            static_cast<std::uint32_t>(a & 0xFFFF) << 16));
}

// Each blend is a kernel: its constants, made once per call from the
// weights, and Block, which blends one vector of background bytes v with
// one of watermark bytes sv into out (V::kBytes bytes), redoing from the
// doubles the bytes its fixed point cannot decide. BlendSpan runs a kernel
// over a span; the gathering blend of the widest level runs it on rows.

// In 15-bit fixed point: one multiply-add of (v, s) word pairs per four
// sums, unpacking and packing within each 128-bit lane so that the bytes
// come out in their own order.
template <class V>
struct Blend15K {
  using R = typename V::R;
  explicit Blend15K(const BlendWeights& w)
      : weights(WeightPair<V>(w.keep15, w.alpha15)),
        // Exact sums need no margin, and must not be moved by one.
        margin(V::Set32(w.exact15 ? 0 : kBlendMargin)),
        exact(w.exact15) {}

  void Block(R v, R sv, std::uint8_t* out, const BlendWeights& w) const {
    const R zero = V::Zero();
    const R fraction = V::Set32(0x7FFF);
    const R window = V::Set32(2 * kBlendMargin);
    const R low = V::Set16(0xFF);
    const R a = UnpackLo8(v, sv);
    const R b = UnpackHi8(v, sv);
    // The margin is added up front: a sum whose fraction lies outside the
    // window keeps its whole part, and the others are redone anyway.
    const R x0 = Add32(Madd16(UnpackLo8(a, zero), weights), margin);
    const R x1 = Add32(Madd16(UnpackHi8(a, zero), weights), margin);
    const R x2 = Add32(Madd16(UnpackLo8(b, zero), weights), margin);
    const R x3 = Add32(Madd16(UnpackHi8(b, zero), weights), margin);
    // Whole parts up to 510 (weights summing past 1); the low 8 bits are kept.
    const R lo = And(PackS32(Shr32<15>(x0), Shr32<15>(x1)), low);
    const R hi = And(PackS32(Shr32<15>(x2), Shr32<15>(x3)), low);
    V::Store(out, PackUS16(lo, hi));
    if (exact) return;
    const R d0 = CmpGt32(window, And(x0, fraction));
    const R d1 = CmpGt32(window, And(x1, fraction));
    const R d2 = CmpGt32(window, And(x2, fraction));
    const R d3 = CmpGt32(window, And(x3, fraction));
    const std::uint64_t doubtful = MoveMask8(PackS16(PackS32(d0, d1), PackS32(d2, d3)));
    if (doubtful != 0) Redo<V>(doubtful, v, sv, out, w);
  }

  R weights, margin;
  bool exact;
};

// In 30-bit fixed point, as two 15-bit limbs per weight: one multiply-add
// of (v, s) word pairs per limb and four sums. Its sums lie within 255
// units of 2^-30 of the formula's, so only sums within a few millionths of
// a whole number go to the doubles: opacities that come from frame times
// are a hair away from simple fractions, and at 15 bits a tenth of the
// bytes of an opacity near 0.7 would look doubtful.
// Whole parts and doubt of the (v, s) word pairs; the margin is added up
// front, so a sum outside the window keeps its whole part.
template <class V, class R>
void Sums30(R pairs, R high, R lowWeights, R& whole, R& doubt) {
  const R limb = V::Set32(0x7FFF);
  const R l = Add32(Madd16(pairs, lowWeights), V::Set32(kBlendMargin));
  const R y = Add32(Madd16(pairs, high), Shr32<15>(l));
  whole = Shr32<15>(y);
  // The 30-bit fraction, high limb over low, against the window.
  const R f = Or(Shl32<17>(y), And(l, limb));
  const R window = V::Set32(2 * kBlendMargin - 1);
  doubt = CmpEq32(MinU32(f, window), f);
}

// Wrap: the weights may sum past 1, so whole parts past 255 keep their low
// 8 bits; otherwise no whole part exceeds 255 and packing saturates nothing.
template <class V, bool Wrap>
struct Blend30K {
  using R = typename V::R;
  explicit Blend30K(const BlendWeights& w)
      : high(WeightPair<V>(w.keep30 >> 15, w.alpha30 >> 15)),
        lowWeights(WeightPair<V>(w.keep30 & 0x7FFF, w.alpha30 & 0x7FFF)) {}

  void Block(R v, R sv, std::uint8_t* out, const BlendWeights& w) const {
    const R zero = V::Zero();
    const R a = UnpackLo8(v, sv);
    const R b = UnpackHi8(v, sv);
    R q0, q1, q2, q3, d0, d1, d2, d3;
    Sums30<V>(UnpackLo8(a, zero), high, lowWeights, q0, d0);
    Sums30<V>(UnpackHi8(a, zero), high, lowWeights, q1, d1);
    Sums30<V>(UnpackLo8(b, zero), high, lowWeights, q2, d2);
    Sums30<V>(UnpackHi8(b, zero), high, lowWeights, q3, d3);
    R lo = PackS32(q0, q1);
    R hi = PackS32(q2, q3);
    if constexpr (Wrap) {
      lo = And(lo, V::Set16(0xFF));
      hi = And(hi, V::Set16(0xFF));
    }
    V::Store(out, PackUS16(lo, hi));
    const std::uint64_t doubtful = MoveMask8(PackS16(PackS32(d0, d1), PackS32(d2, d3)));
    if (doubtful != 0) Redo<V>(doubtful, v, sv, out, w);
  }

  R high, lowWeights;
};

// In sixty-fourths: one multiply-add of byte pairs per result, exact
// because the weights are.
template <class V>
struct Blend64K {
  using R = typename V::R;
  explicit Blend64K(const BlendWeights& w)
      : weights(V::Set16(static_cast<std::int16_t>(
            static_cast<std::uint16_t>(static_cast<std::uint8_t>(w.keep64)) |
            static_cast<std::uint16_t>(static_cast<std::uint8_t>(w.alpha64)) << 8))) {}

  void Block(R v, R sv, std::uint8_t* out, const BlendWeights&) const {
    const R lo = Shr16<6>(MaddUbs16(UnpackLo8(v, sv), weights));
    const R hi = Shr16<6>(MaddUbs16(UnpackHi8(v, sv), weights));
    V::Store(out, PackUS16(lo, hi));
  }

  R weights;
};

// base + floor((d x step + offset) / 2^16) on the differences of one half
// of the words: the high product plus the carry of the low product and the
// offset; `sure` marks low products outside the doubt window.
template <bool FromMark, bool CheckDoubt, class R>
R StepLanes(R v, R sv, R step, R above, R shift, R width, R flip, R& sure) {
  const R d = Sub16(sv, v);
  const R product = Mullo16(d, step);
  const R carry = CmpGt16(Xor(product, flip), above);
  if constexpr (CheckDoubt) sure = CmpGt16(Xor(Add16(product, shift), flip), width);
  return Add16(FromMark ? sv : v, Sub16(MulhiS16(d, step), carry));
}

template <class V, bool FromMark, bool CheckDoubt>
struct BlendStepK {
  using R = typename V::R;
  explicit BlendStepK(const BlendWeights& w)
      : step(V::Set16(w.step.step)),
        above(V::Set16(static_cast<std::int16_t>(w.step.carryAbove ^ 0x8000))),
        shift(V::Set16(static_cast<std::int16_t>(w.step.doubtShift))),
        width(V::Set16(static_cast<std::int16_t>(w.step.doubtWidth ^ 0x8000))) {}

  void Block(R v, R sv, std::uint8_t* out, const BlendWeights& w) const {
    const R zero = V::Zero();
    const R flip = V::Set16(static_cast<std::int16_t>(0x8000));
    R sureLo = zero, sureHi = zero;
    const R lo = StepLanes<FromMark, CheckDoubt>(UnpackLo8(v, zero), UnpackLo8(sv, zero), step,
                                                 above, shift, width, flip, sureLo);
    const R hi = StepLanes<FromMark, CheckDoubt>(UnpackHi8(v, zero), UnpackHi8(sv, zero), step,
                                                 above, shift, width, flip, sureHi);
    V::Store(out, PackUS16(lo, hi));
    if constexpr (CheckDoubt) {
      const std::uint64_t doubtful = ~MoveMask8(PackS16(sureLo, sureHi)) & V::kAllBytes;
      if (doubtful != 0) Redo<V>(doubtful, v, sv, out, w);
    }
  }

  R step, above, shift, width;
};

template <class V, class K>
void BlendSpan(const std::uint8_t* bg, const std::uint8_t* s, std::uint8_t* out, std::size_t n,
               const BlendWeights& w) {
  constexpr std::size_t W = V::kBytes;
  const K kernel(w);
  std::size_t i = 0;
  for (; i + W <= n; i += W) kernel.Block(V::Load(bg + i), V::Load(s + i), out + i, w);
  BlendTail(bg + i, s + i, out + i, n - i, w);
}

template <class V> constexpr BlendFn Blend15Fn = BlendSpan<V, Blend15K<V>>;
template <class V, bool Wrap> constexpr BlendFn Blend30Fn = BlendSpan<V, Blend30K<V, Wrap>>;
template <class V> constexpr BlendFn Blend64Fn = BlendSpan<V, Blend64K<V>>;
template <class V, bool FromMark, bool CheckDoubt>
constexpr BlendFn BlendStepFn = BlendSpan<V, BlendStepK<V, FromMark, CheckDoubt>>;

}  // namespace
}  // namespace dravik::vectors
