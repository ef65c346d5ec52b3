// The byte kernels, written once over a vector type V (V128, V256, ...)
// and the overloaded operations on its registers. Included by the level
// source files after their simd_*.h; internal linkage throughout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vectors/ops.h"

namespace dravik::vectors {
namespace {

// An aligned store, past the cache with Stream.
template <class V, bool Stream>
inline void StoreOf(void* p, typename V::R v) {
  if constexpr (Stream) {
    V::StoreStream(p, v);
  } else {
    V::StoreAligned(p, v);
  }
}

// Copies n >= 2 x V::kBytes bytes: one unaligned head, stores aligned to
// the vector so that none splits a cache line, one unaligned tail ending
// at n. The C library's copy takes a string move for some mid sizes, which
// slows down tenfold when the destination lies a little past the source
// modulo 4096, as independently allocated frames easily do. With Stream
// the aligned stores go past the cache and are fenced at the end.
template <class V, bool Stream = false>
void CopyBytesOf(std::uint8_t* out, const std::uint8_t* in, std::size_t n) {
  constexpr std::size_t W = V::kBytes;
  const auto head = V::Load(in);
  const auto tail = V::Load(in + n - W);
  std::size_t i = W - (reinterpret_cast<std::uintptr_t>(out) & (W - 1));
  for (; i + 4 * W <= n; i += 4 * W) {
    const auto a = V::Load(in + i);
    const auto b = V::Load(in + i + W);
    const auto c = V::Load(in + i + 2 * W);
    const auto d = V::Load(in + i + 3 * W);
    StoreOf<V, Stream>(out + i, a);
    StoreOf<V, Stream>(out + i + W, b);
    StoreOf<V, Stream>(out + i + 2 * W, c);
    StoreOf<V, Stream>(out + i + 3 * W, d);
  }
  for (; i + W <= n; i += W) StoreOf<V, Stream>(out + i, V::Load(in + i));
  V::Store(out, head);
  V::Store(out + n - W, tail);
  if constexpr (Stream) _mm_sfence();
}

// The constants of every 16-bit lane over one block of `count` vectors.
// Each vector is split into its even and its odd bytes, one per 16-bit
// lane, which needs no shuffles: row 2j holds the lanes of the even bytes
// of vector j, row 2j + 1 those of its odd bytes. The rows are read with
// unaligned loads: not every toolchain aligns stack objects beyond 16
// bytes.
template <class V>
struct LaneLines {
  static constexpr int kLanes = V::kBytes / 2;
  std::uint16_t k[6][kLanes];
  std::uint16_t b[6][kLanes];

  LaneLines(const MapLine* lines, int count) {
    for (int j = 0; j < count; ++j) {
      for (int half = 0; half < 2; ++half) {
        for (int lane = 0; lane < kLanes; ++lane) {
          const int pos = 2 * lane + half;
          const MapLine& line = lines[(V::kBytes * j + pos) % count];
          k[2 * j + half][lane] = line.k;
          b[2 * j + half][lane] = line.b;
        }
      }
    }
  }
};

// A map line on the bytes of x, row `j` of the lanes: each byte in the high
// half of a 16-bit lane is that byte << 8.
template <class V, class R>
R MapOnLines(R x, const R* k, const R* b, int j) {
  const R high = V::Set16(static_cast<std::int16_t>(0xFF00));
  const R e = Shr16<8>(Add16(MulhiU16(Shl16<8>(x), k[2 * j]), b[2 * j]));
  const R o = And(Add16(MulhiU16(And(x, high), k[2 * j + 1]), b[2 * j + 1]), high);
  return Or(e, o);
}

template <class V, int Count, bool Stream = false>
std::size_t MapBytesOf(const LaneLines<V>& lines, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t n) {
  using R = typename V::R;
  constexpr std::size_t W = V::kBytes;
  R k[2 * Count], b[2 * Count];
  for (int i = 0; i < 2 * Count; ++i) {
    k[i] = V::Load(lines.k[i]);
    b[i] = V::Load(lines.b[i]);
  }
  std::size_t i = 0;
  for (; i + W * Count <= n; i += W * Count) {
    for (int j = 0; j < Count; ++j) {
      const auto mapped = MapOnLines<V>(V::Load(in + i + W * j), k, b, j);
      if constexpr (Stream) {
        V::StoreStream(out + i + W * j, mapped);
      } else {
        V::Store(out + i + W * j, mapped);
      }
    }
  }
  if constexpr (Stream) _mm_sfence();
  return i;
}

template <class V, bool Stream = false>
std::size_t MapBytes(const MapLine* lines, int count, const std::uint8_t* in, std::uint8_t* out,
                     std::size_t n) {
  const LaneLines<V> lanes(lines, count);
  return count == 3 ? MapBytesOf<V, 3, Stream>(lanes, in, out, n)
                    : MapBytesOf<V, 1, Stream>(lanes, in, out, n);
}

// The blend a + g(b - a) on the even and the odd bytes of a and b, each in
// a 16-bit lane: g(d) = (floor((d << 7) x k / 65536) + c) >> 6. Results lie
// in 0..255, in the low byte of their lanes.
template <class V, class R>
void BlendLanes(R va, R vb, R k, R c, R* even, R* odd) {
  const R low = V::Set16(0x00FF);
  const R ae = And(va, low);
  const R ao = Shr16<8>(va);
  const R de = Shl16<7>(Sub16(And(vb, low), ae));
  const R dd = Shl16<7>(Sub16(Shr16<8>(vb), ao));
  *even = Add16(ae, Sar16<6>(Add16(MulhiS16(de, k), c)));
  *odd = Add16(ao, Sar16<6>(Add16(MulhiS16(dd, k), c)));
}

// With Stream the output is aligned to the vector and the stores go past
// the cache.
template <class V, bool Stream = false>
std::size_t BlendLine(std::int16_t k16, std::int16_t c16, const std::uint8_t* a,
                      const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
  using R = typename V::R;
  constexpr std::size_t W = V::kBytes;
  const R k = V::Set16(k16);
  const R c = V::Set16(c16);
  std::size_t i = 0;
  for (; i + W <= n; i += W) {
    R even, odd;
    BlendLanes<V>(V::Load(a + i), V::Load(b + i), k, c, &even, &odd);
    if constexpr (Stream) {
      V::StoreStream(out + i, Or(even, Shl16<8>(odd)));
    } else {
      V::Store(out + i, Or(even, Shl16<8>(odd)));
    }
  }
  if constexpr (Stream) _mm_sfence();
  return i;
}

// floor(d x m / 2^shift) for 16-bit d and shift <= 32. The low 32 bits of
// d x m are exact (|d x m| < 2^32); for a negative d they stand for
// d x m + 2^32, whose shifted value is 2^(32 - shift) too large.
template <class V, class R, class C>
R FloorOfProduct(R d16, R m, C shift, R wrap) {
  const R sign = Sar16<15>(d16);
  const R q0 = Srl32(Mullo32(UnpackLo16(d16, sign), m), shift);
  const R q1 = Srl32(Mullo32(UnpackHi16(d16, sign), m), shift);
  return Sub16(PackUS32(q0, q1), And(sign, wrap));
}

template <class V>
std::size_t BlendProduct(std::int32_t m32, int shift32, const std::uint8_t* a,
                         const std::uint8_t* b, std::uint8_t* out, std::size_t n) {
  using R = typename V::R;
  constexpr std::size_t W = V::kBytes;
  const R m = V::Set32(m32);
  const auto shift = V::Count(shift32);
  const R wrap = V::Set16(static_cast<std::int16_t>(1 << (32 - shift32)));
  const R low = V::Set16(0x00FF);
  std::size_t i = 0;
  for (; i + W <= n; i += W) {
    const R va = V::Load(a + i);
    const R vb = V::Load(b + i);
    const R ae = And(va, low);
    const R ao = Shr16<8>(va);
    const R ge = FloorOfProduct<V>(Sub16(And(vb, low), ae), m, shift, wrap);
    const R go = FloorOfProduct<V>(Sub16(Shr16<8>(vb), ao), m, shift, wrap);
    V::Store(out + i, Or(Add16(ae, ge), Shl16<8>(Add16(ao, go))));
  }
  return i;
}

// The blend's 16-bit results go straight through the pixel maps before
// they are packed, so the output is written once.
template <class V>
std::size_t BlendThroughColour(std::int16_t k16, std::int16_t c16, const MapLine* pixelLines,
                               const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                               std::size_t n) {
  using R = typename V::R;
  constexpr std::size_t W = V::kBytes;
  const LaneLines<V> lines(pixelLines, 3);
  const R k = V::Set16(k16);
  const R c = V::Set16(c16);
  const R high = V::Set16(static_cast<std::int16_t>(0xFF00));
  R lk[6], lb[6];
  for (int i = 0; i < 6; ++i) {
    lk[i] = V::Load(lines.k[i]);
    lb[i] = V::Load(lines.b[i]);
  }
  std::size_t i = 0;
  for (; i + 3 * W <= n; i += 3 * W) {
    for (int j = 0; j < 3; ++j) {
      const std::size_t at = i + W * j;
      R re, ro;
      BlendLanes<V>(V::Load(a + at), V::Load(b + at), k, c, &re, &ro);
      // The blend lies in 0..255, so << 8 puts it where the maps take it.
      const R pe = Shr16<8>(Add16(MulhiU16(Shl16<8>(re), lk[2 * j]), lb[2 * j]));
      const R po = And(Add16(MulhiU16(Shl16<8>(ro), lk[2 * j + 1]), lb[2 * j + 1]), high);
      V::Store(out + at, Or(pe, po));
    }
  }
  return i;
}

}  // namespace
}  // namespace dravik::vectors
