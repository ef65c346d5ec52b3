#include "crossfade/kernels.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "dravik/framework/arith.h"

#if defined(__x86_64__) || defined(__i386__)
#define DRAVIK_X86 1
#include <immintrin.h>
#endif

namespace dravik::crossfade {

namespace {

// The per-element formulas, written once so that the plain loops and the
// byte maps run the very same operations.
inline std::int32_t BlendValue(std::uint8_t a, std::uint8_t b, double wa, double wb) {
  return TruncToInt32(b * wb + a * wa);
}
inline std::int32_t PullValue(std::uint8_t v, double keep, double term) {
  return TruncToInt32(v * keep + term);
}

std::atomic<int> g_levelLimit{static_cast<int>(VectorLevel::Avx2)};

#if DRAVIK_X86
bool HasAvx2() {
  // The feature query is set up by a constructor of the runtime; a call
  // from another static initialiser may come first.
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has && g_levelLimit.load(std::memory_order_relaxed) >= static_cast<int>(VectorLevel::Avx2);
}
bool HasSse2() {
  return g_levelLimit.load(std::memory_order_relaxed) >= static_cast<int>(VectorLevel::Sse2);
}
#endif

}  // namespace

VectorLevel CurrentVectorLevel() {
#if DRAVIK_X86
  if (HasAvx2()) return VectorLevel::Avx2;
  if (HasSse2()) return VectorLevel::Sse2;
#endif
  return VectorLevel::Plain;
}

void LimitVectorLevel(VectorLevel level) {
  g_levelLimit.store(static_cast<int>(level), std::memory_order_relaxed);
}

namespace reference {

void BlendBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n,
                float p) {
  const double wb = p;
  const double wa = 1.0 - wb;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>(BlendValue(a[i], b[i], wa, wb));
  }
}

void PullTowardColour(std::uint8_t* out, std::size_t pixels, float p, std::uint32_t colour) {
  const double m = p < 0.5f ? static_cast<double>(p) : 1.0 - static_cast<double>(p);
  const double keep = 1.0 - m;
  const double red = m * static_cast<double>(colour & 0xFF);
  const double green = m * static_cast<double>((colour >> 8) & 0xFF);
  const double blue = m * static_cast<double>((colour >> 16) & 0xFF);
  for (std::size_t k = 0; k < pixels; ++k) {
    std::uint8_t* px = out + 3 * k;
    px[0] = static_cast<std::uint8_t>(PullValue(px[0], keep, blue));
    px[1] = static_cast<std::uint8_t>(PullValue(px[1], keep, green));
    px[2] = static_cast<std::uint8_t>(PullValue(px[2], keep, red));
  }
}

void BlendSamples(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n,
                  float p) {
  const double wb = p;
  const double wa = 1.0 - wb;
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = TruncToSample(b[i] * wb + a[i] * wa);
  }
}

}  // namespace reference

// ---------------------------------------------------------------------------
// Byte maps.
//
// A map whose entries lie on a line is evaluated per lane as
//   (floor((v << 8) x k / 65536) + b) >> 8 = (floor(v x k / 256) + b) >> 8,
// one unsigned 16-bit high multiply, an add and a shift, all of which SSE2
// has. k and b come from a fit that checks every one of the 256 entries, so
// a map that does not fit exactly is never evaluated this way.

namespace {

struct MapLine {
  std::uint16_t k = 0;
  std::uint16_t b = 0;
};

// For the slope k, with R(v) = value(v) x 256 - floor(v x k / 256), the
// offsets that keep every entry at or above its value start at max R, and
// those that keep every entry below value + 1 end at min R + 255. A line
// fits where the spread max R - (min R + 255) is at most 0; it is nearly
// convex in k. `base` holds value(v) x 256.
long FitSpreadPlain(const std::int32_t* base, long k, long* offset) {
  std::int32_t hi = INT32_MIN;
  std::int32_t lo = INT32_MAX;
  for (int v = 0; v < 256; ++v) {
    const std::int32_t r = base[v] - static_cast<std::int32_t>((v * k) >> 8);
    hi = std::max(hi, r);
    lo = std::min(lo, r);
  }
  *offset = hi;
  return static_cast<long>(hi) - (static_cast<long>(lo) + 255);
}

#if DRAVIK_X86
__attribute__((target("avx2"))) long FitSpreadAvx2(const std::int32_t* base, long k,
                                                   long* offset) {
  const __m256i kk = _mm256_set1_epi32(static_cast<std::int32_t>(k));
  const __m256i eight = _mm256_set1_epi32(8);
  __m256i v = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i hi = _mm256_set1_epi32(INT32_MIN);
  __m256i lo = _mm256_set1_epi32(INT32_MAX);
  for (int i = 0; i < 256; i += 8) {
    // v x k < 2^24, so the product and the shift stay exact.
    const __m256i t = _mm256_srai_epi32(_mm256_mullo_epi32(v, kk), 8);
    const __m256i r =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + i)), t);
    hi = _mm256_max_epi32(hi, r);
    lo = _mm256_min_epi32(lo, r);
    v = _mm256_add_epi32(v, eight);
  }
  std::int32_t his[8];
  std::int32_t los[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(his), hi);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(los), lo);
  const std::int32_t h = *std::max_element(his, his + 8);
  const std::int32_t l = *std::min_element(los, los + 8);
  *offset = h;
  return static_cast<long>(h) - (static_cast<long>(l) + 255);
}
#endif

long FitSpread(const std::int32_t* base, long k, long* offset) {
#if DRAVIK_X86
  if (HasAvx2()) return FitSpreadAvx2(base, k, offset);
#endif
  return FitSpreadPlain(base, k, offset);
}

bool FitsAt(const std::int32_t* base, long k, MapLine* line) {
  if (k < 0 || k > 65535) return false;
  long b = 0;
  // The offset must be a 16-bit value, and t is largest at v = 255, where
  // the sum must stay inside 16 bits.
  if (FitSpread(base, k, &b) > 0 || b < 0 || ((255 * k) >> 8) + b > 65535) return false;
  line->k = static_cast<std::uint16_t>(k);
  line->b = static_cast<std::uint16_t>(b);
  return true;
}

bool FitMapLine(const std::int32_t* value, double slope, MapLine* line) {
  std::int32_t base[256];
  for (int v = 0; v < 256; ++v) {
    if (value[v] < 0 || value[v] > 255) return false;
    base[v] = value[v] * 256;
  }
  if (!(slope >= 0.0 && slope <= 1.0)) return false;
  const long k0 = std::lround(slope * 65536.0);
  for (long k = k0 - 2; k <= k0 + 2; ++k) {
    if (FitsAt(base, k, line)) return true;
  }
  // Rounding in the formula can pull the admissible slopes some way off
  // the nominal one: close in on the least spread, then try its neighbours.
  long lo = std::max(0L, k0 - 128);
  long hi = std::min(65535L, k0 + 128);
  long unused = 0;
  while (hi - lo > 6) {
    const long m1 = lo + (hi - lo) / 3;
    const long m2 = hi - (hi - lo) / 3;
    if (FitSpread(base, m1, &unused) <= FitSpread(base, m2, &unused)) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  const long mid = (lo + hi) / 2;
  if (FitsAt(base, mid, line)) return true;
  for (long d = 1; d <= 16; ++d) {
    if (FitsAt(base, mid + d, line) || FitsAt(base, mid - d, line)) return true;
  }
  return false;
}

// The constants of every 16-bit lane over one block of `count` vectors.
// The vector paths split each vector into its even and its odd bytes, one
// per 16-bit lane, which needs no shuffles: row 2j holds the lanes of the
// even bytes of vector j, row 2j + 1 those of its odd bytes. The rows are
// read with unaligned loads: not every toolchain aligns stack objects
// beyond 16 bytes.
template <int Width>  // bytes per vector: 16 or 32
struct LaneLines {
  std::uint16_t k[6][Width / 2];
  std::uint16_t b[6][Width / 2];

  LaneLines(const MapLine* lines, int count) {
    for (int j = 0; j < count; ++j) {
      for (int half = 0; half < 2; ++half) {
        for (int lane = 0; lane < Width / 2; ++lane) {
          const int pos = 2 * lane + half;
          const MapLine& line = lines[(Width * j + pos) % count];
          k[2 * j + half][lane] = line.k;
          b[2 * j + half][lane] = line.b;
        }
      }
    }
  }
};

void MapBytesByTable(const std::uint8_t (*table)[256], int count, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t begin, std::size_t n) {
  if (count == 1) {
    for (std::size_t i = begin; i < n; ++i) out[i] = table[0][in[i]];
    return;
  }
  std::size_t i = begin;  // a multiple of 3
  for (; i + 3 <= n; i += 3) {
    const std::uint8_t v0 = in[i], v1 = in[i + 1], v2 = in[i + 2];
    out[i] = table[0][v0];
    out[i + 1] = table[1][v1];
    out[i + 2] = table[2][v2];
  }
  for (; i < n; ++i) out[i] = table[i % 3][in[i]];
}

#if DRAVIK_X86
template <int Count>
std::size_t MapBytesSse2(const LaneLines<16>& lines, const std::uint8_t* in, std::uint8_t* out,
                         std::size_t n) {
  __m128i k[2 * Count], b[2 * Count];
  for (int i = 0; i < 2 * Count; ++i) {
    k[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines.k[i]));
    b[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines.b[i]));
  }
  const __m128i high = _mm_set1_epi16(static_cast<std::int16_t>(0xFF00));
  std::size_t i = 0;
  for (; i + 16 * Count <= n; i += 16 * Count) {
    for (int j = 0; j < Count; ++j) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16 * j));
      // Each byte in the high half of a 16-bit lane is that byte << 8.
      const __m128i even = _mm_slli_epi16(x, 8);
      const __m128i odd = _mm_and_si128(x, high);
      const __m128i e = _mm_srli_epi16(_mm_add_epi16(_mm_mulhi_epu16(even, k[2 * j]), b[2 * j]), 8);
      const __m128i o = _mm_and_si128(
          _mm_add_epi16(_mm_mulhi_epu16(odd, k[2 * j + 1]), b[2 * j + 1]), high);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16 * j), _mm_or_si128(e, o));
    }
  }
  return i;
}

template <int Count>
__attribute__((target("avx2"))) std::size_t MapBytesAvx2(const LaneLines<32>& lines,
                                                         const std::uint8_t* in,
                                                         std::uint8_t* out, std::size_t n) {
  __m256i k[2 * Count], b[2 * Count];
  for (int i = 0; i < 2 * Count; ++i) {
    k[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lines.k[i]));
    b[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lines.b[i]));
  }
  const __m256i high = _mm256_set1_epi16(static_cast<std::int16_t>(0xFF00));
  std::size_t i = 0;
  for (; i + 32 * Count <= n; i += 32 * Count) {
    for (int j = 0; j < Count; ++j) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 32 * j));
      const __m256i even = _mm256_slli_epi16(x, 8);
      const __m256i odd = _mm256_and_si256(x, high);
      const __m256i e =
          _mm256_srli_epi16(_mm256_add_epi16(_mm256_mulhi_epu16(even, k[2 * j]), b[2 * j]), 8);
      const __m256i o = _mm256_and_si256(
          _mm256_add_epi16(_mm256_mulhi_epu16(odd, k[2 * j + 1]), b[2 * j + 1]), high);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32 * j), _mm256_or_si256(e, o));
    }
  }
  return i;
}
#endif

}  // namespace

void ApplyByteMaps(const ByteMaps& maps, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  const int count = maps.count == 3 ? 3 : 1;
  std::uint8_t table[3][256];
  for (int c = 0; c < count; ++c) {
    for (int v = 0; v < 256; ++v) table[c][v] = static_cast<std::uint8_t>(maps.value[c][v]);
  }
  std::size_t done = 0;
#if DRAVIK_X86
  MapLine lines[3];
  bool fits = n >= 96;  // below a block the table is as quick
  for (int c = 0; c < count && fits; ++c) fits = FitMapLine(maps.value[c], maps.slope, &lines[c]);
  if (fits) {
    if (HasAvx2()) {
      const LaneLines<32> lanes(lines, count);
      done = count == 3 ? MapBytesAvx2<3>(lanes, in, out, n) : MapBytesAvx2<1>(lanes, in, out, n);
    } else if (HasSse2()) {
      const LaneLines<16> lanes(lines, count);
      done = count == 3 ? MapBytesSse2<3>(lanes, in, out, n) : MapBytesSse2<1>(lanes, in, out, n);
    }
  }
#endif
  MapBytesByTable(table, count, in, out, done, n);
}

// ---------------------------------------------------------------------------
// The blend.
//
// For 2^-22 <= p < 1, p = M / 2^E with a 24-bit M and 24 <= E <= 45, and
// every operation of the formula is exact in double precision: b x p,
// a x (1 - p) and their sum are multiples of 2^-E below 2^(53 - E). The
// result is therefore a + floor((b - a) x M / 2^E), a function of the
// difference d = b - a alone, with 511 possible values. That function is
// computed exactly with integers and, when it fits, evaluated per 16-bit
// lane as (floor((d << 7) x k / 65536) + c) >> 6, checked for every d.

namespace {

struct DifferenceMap {
  std::int32_t g[511];  // floor(d x p) for d = -255..255
  std::int32_t m = 0;   // p = m / 2^shift
  int shift = 0;
  bool fits = false;
  std::int16_t k = 0;
  std::int16_t c = 0;
};

bool ExactDifferenceMap(float p, DifferenceMap* map) {
  if (!(p >= 0x1p-22f && p < 1.0f)) return false;
  int e = 0;
  const float f = std::frexp(p, &e);  // p = f x 2^e, 0.5 <= f < 1
  const std::int64_t m = static_cast<std::int64_t>(std::ldexp(f, 24));
  const int shift = 24 - e;
  for (int d = -255; d <= 255; ++d) map->g[d + 255] = static_cast<std::int32_t>((d * m) >> shift);
  map->m = static_cast<std::int32_t>(m);
  map->shift = shift;

  const long k0 = std::lround(static_cast<double>(p) * 32768.0);
  for (int step = 0; step <= 8 && !map->fits; ++step) {
    const long k = k0 + ((step & 1) ? (step + 1) / 2 : -(step / 2));
    if (k < 0 || k > 32767) continue;
    long lo = -32768;
    long hi = 32767;
    for (int d = -255; d <= 255 && lo <= hi; ++d) {
      const long t = (d * 128 * k) >> 16;
      lo = std::max(lo, map->g[d + 255] * 64L - t);
      hi = std::min(hi, map->g[d + 255] * 64L + 63 - t);
    }
    const long tMin = (-255 * 128 * k) >> 16;
    const long tMax = (255 * 128 * k) >> 16;
    if (lo <= hi && tMin + lo >= -32768 && tMax + lo <= 32767) {
      map->fits = true;
      map->k = static_cast<std::int16_t>(k);
      map->c = static_cast<std::int16_t>(lo);
    }
  }
  return true;
}

#if DRAVIK_X86
std::size_t BlendSse2(const DifferenceMap& map, const std::uint8_t* a, const std::uint8_t* b,
                      std::uint8_t* out, std::size_t n) {
  const __m128i k = _mm_set1_epi16(map.k);
  const __m128i c = _mm_set1_epi16(map.c);
  const __m128i low = _mm_set1_epi16(0x00FF);
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // Even and odd bytes, one per 16-bit lane.
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i ae = _mm_and_si128(va, low);
    const __m128i ao = _mm_srli_epi16(va, 8);
    const __m128i de = _mm_slli_epi16(_mm_sub_epi16(_mm_and_si128(vb, low), ae), 7);
    const __m128i dd = _mm_slli_epi16(_mm_sub_epi16(_mm_srli_epi16(vb, 8), ao), 7);
    const __m128i re = _mm_add_epi16(ae, _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(de, k), c), 6));
    const __m128i ro = _mm_add_epi16(ao, _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(dd, k), c), 6));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(re, _mm_slli_epi16(ro, 8)));
  }
  return i;
}

__attribute__((target("avx2"))) std::size_t BlendAvx2(const DifferenceMap& map,
                                                      const std::uint8_t* a,
                                                      const std::uint8_t* b, std::uint8_t* out,
                                                      std::size_t n) {
  const __m256i k = _mm256_set1_epi16(map.k);
  const __m256i c = _mm256_set1_epi16(map.c);
  const __m256i low = _mm256_set1_epi16(0x00FF);
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i ae = _mm256_and_si256(va, low);
    const __m256i ao = _mm256_srli_epi16(va, 8);
    const __m256i de = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_and_si256(vb, low), ae), 7);
    const __m256i dd = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_srli_epi16(vb, 8), ao), 7);
    const __m256i re =
        _mm256_add_epi16(ae, _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(de, k), c), 6));
    const __m256i ro =
        _mm256_add_epi16(ao, _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(dd, k), c), 6));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_or_si256(re, _mm256_slli_epi16(ro, 8)));
  }
  return i;
}

// Where no 16-bit line fits: the difference map straight from its
// definition, floor(d x m / 2^shift), for shift <= 32. The low 32 bits of
// d x m are exact (|d x m| < 2^32); for a negative d they stand for
// d x m + 2^32, whose shifted value is 2^(32 - shift) too large.
__attribute__((target("avx2"))) inline __m256i FloorOfProduct(__m256i d16, __m256i m,
                                                              __m128i shift, __m256i wrap) {
  const __m256i sign = _mm256_srai_epi16(d16, 15);
  const __m256i q0 = _mm256_srl_epi32(_mm256_mullo_epi32(_mm256_unpacklo_epi16(d16, sign), m), shift);
  const __m256i q1 = _mm256_srl_epi32(_mm256_mullo_epi32(_mm256_unpackhi_epi16(d16, sign), m), shift);
  return _mm256_sub_epi16(_mm256_packus_epi32(q0, q1), _mm256_and_si256(sign, wrap));
}

__attribute__((target("avx2"))) std::size_t BlendExactAvx2(const DifferenceMap& map,
                                                           const std::uint8_t* a,
                                                           const std::uint8_t* b,
                                                           std::uint8_t* out, std::size_t n) {
  const __m256i m = _mm256_set1_epi32(map.m);
  const __m128i shift = _mm_cvtsi32_si128(map.shift);
  const __m256i wrap = _mm256_set1_epi16(static_cast<std::int16_t>(1 << (32 - map.shift)));
  const __m256i low = _mm256_set1_epi16(0x00FF);
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i ae = _mm256_and_si256(va, low);
    const __m256i ao = _mm256_srli_epi16(va, 8);
    const __m256i ge =
        FloorOfProduct(_mm256_sub_epi16(_mm256_and_si256(vb, low), ae), m, shift, wrap);
    const __m256i go = FloorOfProduct(_mm256_sub_epi16(_mm256_srli_epi16(vb, 8), ao), m, shift, wrap);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_or_si256(_mm256_add_epi16(ae, ge),
                                        _mm256_slli_epi16(_mm256_add_epi16(ao, go), 8)));
  }
  return i;
}
#endif

}  // namespace

void BlendBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n,
                float p) {
  // At the ends of the span the formula gives one input exactly.
  if (p == 0.0f) {
    if (n != 0 && out != a) std::memmove(out, a, n);
    return;
  }
  if (p == 1.0f) {
    if (n != 0 && out != b) std::memmove(out, b, n);
    return;
  }
  DifferenceMap map;
  if (!ExactDifferenceMap(p, &map)) {
    reference::BlendBytes(a, b, out, n, p);  // weights outside 0..1, tiny, or not finite
    return;
  }
  std::size_t i = 0;
#if DRAVIK_X86
  if (map.fits) {
    if (HasAvx2()) {
      i = BlendAvx2(map, a, b, out, n);
    } else if (HasSse2()) {
      i = BlendSse2(map, a, b, out, n);
    }
  } else if (map.shift <= 32 && HasAvx2()) {
    i = BlendExactAvx2(map, a, b, out, n);
  }
#endif
  for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(a[i] + map.g[b[i] - a[i] + 255]);
}

namespace {

void PullMaps(float p, std::uint32_t colour, ByteMaps* maps) {
  const double m = p < 0.5f ? static_cast<double>(p) : 1.0 - static_cast<double>(p);
  const double keep = 1.0 - m;
  const double terms[3] = {m * static_cast<double>((colour >> 16) & 0xFF),
                           m * static_cast<double>((colour >> 8) & 0xFF),
                           m * static_cast<double>(colour & 0xFF)};
  maps->count = 3;
  maps->slope = keep;
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) {
      maps->value[c][v] = PullValue(static_cast<std::uint8_t>(v), keep, terms[c]);
    }
  }
}

#if DRAVIK_X86
// The blend's 16-bit results go straight through the pixel maps before
// they are packed, so the output is written once.
__attribute__((target("avx2"))) std::size_t BlendThroughColourAvx2(const DifferenceMap& map,
                                                                   const LaneLines<32>& lines,
                                                                   const std::uint8_t* a,
                                                                   const std::uint8_t* b,
                                                                   std::uint8_t* out,
                                                                   std::size_t n) {
  const __m256i k = _mm256_set1_epi16(map.k);
  const __m256i c = _mm256_set1_epi16(map.c);
  const __m256i low = _mm256_set1_epi16(0x00FF);
  const __m256i high = _mm256_set1_epi16(static_cast<std::int16_t>(0xFF00));
  __m256i lk[6], lb[6];
  for (int i = 0; i < 6; ++i) {
    lk[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lines.k[i]));
    lb[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lines.b[i]));
  }
  std::size_t i = 0;
  for (; i + 96 <= n; i += 96) {
    for (int j = 0; j < 3; ++j) {
      const std::size_t at = i + 32 * j;
      const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at));
      const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at));
      const __m256i ae = _mm256_and_si256(va, low);
      const __m256i ao = _mm256_srli_epi16(va, 8);
      const __m256i de = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_and_si256(vb, low), ae), 7);
      const __m256i dd = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_srli_epi16(vb, 8), ao), 7);
      const __m256i re = _mm256_add_epi16(
          ae, _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(de, k), c), 6));
      const __m256i ro = _mm256_add_epi16(
          ao, _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(dd, k), c), 6));
      // The blend lies in 0..255, so << 8 puts it where the maps take it.
      const __m256i pe = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(re, 8), lk[2 * j]), lb[2 * j]), 8);
      const __m256i po = _mm256_and_si256(
          _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(ro, 8), lk[2 * j + 1]),
                           lb[2 * j + 1]),
          high);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at), _mm256_or_si256(pe, po));
    }
  }
  return i;
}
#endif

}  // namespace

void PullTowardColour(std::uint8_t* out, std::size_t pixels, float p, std::uint32_t colour) {
  ByteMaps maps;
  PullMaps(p, colour, &maps);
  ApplyByteMaps(maps, out, out, 3 * pixels);
}

void BlendThroughColour(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                        std::size_t n, float p, std::uint32_t colour) {
#if DRAVIK_X86
  DifferenceMap map;
  ByteMaps maps;
  MapLine lines[3];
  bool fused = n >= 96 && HasAvx2() && ExactDifferenceMap(p, &map) && map.fits;
  if (fused) PullMaps(p, colour, &maps);
  for (int ch = 0; ch < 3 && fused; ++ch) fused = FitMapLine(maps.value[ch], maps.slope, &lines[ch]);
  if (fused) {
    const std::size_t done = BlendThroughColourAvx2(map, LaneLines<32>(lines, 3), a, b, out, n);
    // The rest, from a whole pixel on: blend, then pull the whole pixels.
    const std::size_t whole = n - n % 3;
    for (std::size_t i = done; i < n; ++i) {
      const std::int32_t v = a[i] + map.g[b[i] - a[i] + 255];
      out[i] = static_cast<std::uint8_t>(i < whole ? maps.value[i % 3][v] : v);
    }
    return;
  }
#endif
  BlendBytes(a, b, out, n, p);
  PullTowardColour(out, n / 3, p, colour);
}

// ---------------------------------------------------------------------------
// The audio mix.
//
// For 2^-12 <= p < 1, p = M / 2^E with a 24-bit M and 24 <= E <= 35, and
// every operation of the formula is exact in double precision (b x p has
// 40 bits, a x (1 - p) at most 16 + E, their sum is a multiple of 2^-E
// below 2^(16 + E)). So the result is trunc(S), S = a + d x p, d = b - a.
// With g = |d| x p:
//   floor(S) = a + floor(g)                  for d >= 0,
//            = a - floor(g) - [g not whole]  for d < 0,
// and trunc(S) adds 1 to a negative floor(S) when g is not whole. |d| fits
// an unsigned 16-bit lane, and so does floor(g), computed exactly as
// floor(|d| x K / 2^32) >> shift with the 32-bit K = M x 2^(32 - E + shift)
// from three 16-bit products. g is whole exactly when 2^(E - tz(M))
// divides |d|. Every step stays in 16-bit lanes, sixteen samples a vector.

namespace {

struct MixWeight {
  std::uint16_t kh = 0;    // K = kh x 2^16 + kl
  std::uint16_t kl = 0;
  int shift = 0;           // the further shift for E > 32
  std::uint16_t whole = 0; // |d| & whole == 0 exactly when |d| x p is whole
};

bool ExactMixWeight(float p, MixWeight* w) {
  if (!(p >= 0x1p-12f && p < 1.0f)) return false;
  int e = 0;
  const float f = std::frexp(p, &e);  // p = f x 2^e, 0.5 <= f < 1
  const std::uint32_t m = static_cast<std::uint32_t>(std::ldexp(f, 24));
  const int E = 24 - e;
  const std::uint32_t k = E <= 32 ? m << (32 - E) : m;
  w->kh = static_cast<std::uint16_t>(k >> 16);
  w->kl = static_cast<std::uint16_t>(k & 0xFFFF);
  w->shift = E <= 32 ? 0 : E - 32;
  const int bits = E - std::countr_zero(m);  // 2^bits must divide |d|
  w->whole = bits >= 16 ? 0xFFFF : static_cast<std::uint16_t>((1u << bits) - 1);
  return true;
}

#if DRAVIK_X86
// The formula's own double operations, four samples a vector, for the
// weights the 16-bit path does not take.
__attribute__((target("avx2"))) std::size_t BlendSamplesAvx2(const std::int16_t* a,
                                                             const std::int16_t* b,
                                                             std::int16_t* out, std::size_t n,
                                                             double wa, double wb) {
  const __m256d va = _mm256_set1_pd(wa);
  const __m256d vb = _mm256_set1_pd(wb);
  // The low 16 bits of each 32-bit result, in order.
  const __m128i low16 = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i a32 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
    const __m256i b32 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
    const __m256d a0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(a32));
    const __m256d a1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(a32, 1));
    const __m256d b0 = _mm256_cvtepi32_pd(_mm256_castsi256_si128(b32));
    const __m256d b1 = _mm256_cvtepi32_pd(_mm256_extracti128_si256(b32, 1));
    // cvttpd2dq gives INT32_MIN for a NaN or an overflow, as TruncToInt32.
    const __m128i r0 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(b0, vb), _mm256_mul_pd(a0, va)));
    const __m128i r1 = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(b1, vb), _mm256_mul_pd(a1, va)));
    const __m128i packed = _mm_unpacklo_epi64(_mm_shuffle_epi8(r0, low16), _mm_shuffle_epi8(r1, low16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
  }
  return i;
}

template <bool Shift>
__attribute__((target("avx2"))) std::size_t MixExactAvx2(const MixWeight& w, const std::int16_t* a,
                                                         const std::int16_t* b, std::int16_t* out,
                                                         std::size_t n) {
  const __m256i kh = _mm256_set1_epi16(static_cast<std::int16_t>(w.kh));
  const __m256i kl = _mm256_set1_epi16(static_cast<std::int16_t>(w.kl));
  const __m256i whole = _mm256_set1_epi16(static_cast<std::int16_t>(w.whole));
  const __m128i shift = _mm_cvtsi32_si128(w.shift);
  const __m256i one = _mm256_set1_epi16(1);
  const __m256i zero = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i negative = _mm256_cmpgt_epi16(va, vb);  // d < 0
    const __m256i ad = _mm256_sub_epi16(_mm256_max_epi16(va, vb), _mm256_min_epi16(va, vb));
    // floor(|d| x K / 2^32): the high word of |d| x kh plus the carry out of
    // its low word added to the high word of |d| x kl.
    const __m256i low = _mm256_mulhi_epu16(ad, kl);
    const __m256i mid = _mm256_add_epi16(_mm256_mullo_epi16(ad, kh), low);
    const __m256i carry = _mm256_min_epu16(_mm256_subs_epu16(low, mid), one);
    __m256i g = _mm256_add_epi16(_mm256_mulhi_epu16(ad, kh), carry);
    if constexpr (Shift) g = _mm256_srl_epi16(g, shift);
    const __m256i isWhole = _mm256_cmpeq_epi16(_mm256_and_si256(ad, whole), zero);
    // For d < 0, a + ~floor(g) = a - floor(g) - 1, and the 1 comes back when g is whole.
    const __m256i floorS = _mm256_sub_epi16(_mm256_add_epi16(va, _mm256_xor_si256(g, negative)),
                                            _mm256_and_si256(isWhole, negative));
    const __m256i up = _mm256_andnot_si256(isWhole, _mm256_cmpgt_epi16(zero, floorS));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_sub_epi16(floorS, up));
  }
  return i;
}
#endif

// The same steps with the instructions of SSE2: the carry by a signed
// compare of biased words, which SSE2 has in place of min_epu16.
std::size_t MixExactSse2(const MixWeight& w, const std::int16_t* a, const std::int16_t* b,
                         std::int16_t* out, std::size_t n) {
  const __m128i kh = _mm_set1_epi16(static_cast<std::int16_t>(w.kh));
  const __m128i kl = _mm_set1_epi16(static_cast<std::int16_t>(w.kl));
  const __m128i whole = _mm_set1_epi16(static_cast<std::int16_t>(w.whole));
  const __m128i shift = _mm_cvtsi32_si128(w.shift);
  const __m128i bias = _mm_set1_epi16(static_cast<std::int16_t>(0x8000));
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i negative = _mm_cmpgt_epi16(va, vb);
    const __m128i ad = _mm_sub_epi16(_mm_max_epi16(va, vb), _mm_min_epi16(va, vb));
    const __m128i low = _mm_mulhi_epu16(ad, kl);
    const __m128i mid = _mm_add_epi16(_mm_mullo_epi16(ad, kh), low);
    const __m128i carry = _mm_cmpgt_epi16(_mm_xor_si128(low, bias), _mm_xor_si128(mid, bias));
    const __m128i g = _mm_srl_epi16(_mm_sub_epi16(_mm_mulhi_epu16(ad, kh), carry), shift);
    const __m128i isWhole = _mm_cmpeq_epi16(_mm_and_si128(ad, whole), zero);
    const __m128i floorS = _mm_sub_epi16(_mm_add_epi16(va, _mm_xor_si128(g, negative)),
                                         _mm_and_si128(isWhole, negative));
    const __m128i up = _mm_andnot_si128(isWhole, _mm_cmpgt_epi16(zero, floorS));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_sub_epi16(floorS, up));
  }
  return i;
}

}  // namespace

void BlendSamples(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n,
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
  const double wb = p;
  const double wa = 1.0 - wb;
  std::size_t i = 0;
#if DRAVIK_X86
  MixWeight w;
  if (ExactMixWeight(p, &w)) {
    if (HasAvx2()) {
      i = w.shift ? MixExactAvx2<true>(w, a, b, out, n) : MixExactAvx2<false>(w, a, b, out, n);
    } else if (HasSse2()) {
      i = MixExactSse2(w, a, b, out, n);
    }
  } else if (HasAvx2()) {
    i = BlendSamplesAvx2(a, b, out, n, wa, wb);
  }
#endif
  for (; i < n; ++i) out[i] = TruncToSample(b[i] * wb + a[i] * wa);
}

}  // namespace dravik::crossfade
