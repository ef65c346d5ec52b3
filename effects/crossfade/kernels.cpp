#include "crossfade/kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bands/bands.h"
#include "vectors/bytes.h"
#include "vectors/crossfade_ops.h"
#include "vectors/samples.h"
#include "dravik/numeric/arith.h"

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

}  // namespace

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

}  // namespace

void BlendBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n,
                float p) {
  const bool apart = bands::BandsApart(a, out, n) && bands::BandsApart(b, out, n);
  // A frame too large for the cache goes out past it.
  const vectors::Ops& shared = vectors::CurrentOps();
  const bool stream = vectors::StreamsFrame(shared, n);
  // At the ends of the span the formula gives one input exactly.
  if (p == 0.0f || p == 1.0f) {
    const std::uint8_t* from = p == 0.0f ? a : b;
    if (n == 0 || out == from) return;
    if (!bands::BandsApart(from, out, n)) return static_cast<void>(std::memmove(out, from, n));
    return bands::ForByteBands(n, true, [&](std::size_t begin, std::size_t end) {
      vectors::CopyBytes(shared, out + begin, from + begin, end - begin, stream);
    });
  }
  DifferenceMap map;
  if (!ExactDifferenceMap(p, &map)) {
    // Weights outside 0..1, tiny, or not finite.
    return bands::ForByteBands(n, apart, [&](std::size_t begin, std::size_t end) {
      reference::BlendBytes(a + begin, b + begin, out + begin, end - begin, p);
    });
  }
  const vectors::CrossFadeOps& ops = vectors::CurrentCrossFadeOps();
  bands::ForByteBands(n, apart, [&](std::size_t begin, std::size_t end) {
    const std::uint8_t* pa = a + begin;
    const std::uint8_t* pb = b + begin;
    std::uint8_t* po = out + begin;
    const std::size_t count = end - begin;
    std::size_t i = 0;
    const auto plain = [&](std::size_t to) {
      for (; i < to; ++i) po[i] = static_cast<std::uint8_t>(pa[i] + map.g[pb[i] - pa[i] + 255]);
    };
    if (map.fits && stream && ops.blendLineStream) {
      plain(vectors::StreamHead(po, 1, count));  // up to the output's alignment
      i += ops.blendLineStream(map.k, map.c, pa + i, pb + i, po + i, count - i);
    } else if (map.fits) {
      if (ops.blendLine) i = ops.blendLine(map.k, map.c, pa, pb, po, count);
    } else if (map.shift <= 32 && ops.blendProduct) {
      i = ops.blendProduct(map.m, map.shift, pa, pb, po, count);
    }
    plain(count);
  });
}

namespace {

void PullMaps(float p, std::uint32_t colour, vectors::ByteMaps* maps) {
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

}  // namespace

void PullTowardColour(std::uint8_t* out, std::size_t pixels, float p, std::uint32_t colour) {
  vectors::ByteMaps maps;
  PullMaps(p, colour, &maps);
  vectors::ApplyByteMaps(maps, out, out, 3 * pixels);
}

void BlendThroughColour(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                        std::size_t n, float p, std::uint32_t colour) {
  const vectors::CrossFadeOps& ops = vectors::CurrentCrossFadeOps();
  const bool apart = bands::BandsApart(a, out, n) && bands::BandsApart(b, out, n);
  DifferenceMap map;
  vectors::ByteMaps maps;
  // The tables are the frame's, made once; every band starts at a whole
  // pixel, so the channel of byte i is i % 3 within a band as in the frame.
  if (ops.blendThroughTables && ExactDifferenceMap(p, &map) && map.fits) {
    // Progress is constant over the frame, so the pull is a table per channel.
    PullMaps(p, colour, &maps);
    std::uint8_t tables[3][256];
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v) tables[c][v] = static_cast<std::uint8_t>(maps.value[c][v]);
    }
    const auto blend = ops.blendThroughTablesStream && vectors::StreamsFrame(vectors::CurrentOps(), n)
                           ? ops.blendThroughTablesStream
                           : ops.blendThroughTables;
    bands::ForByteBands(n, apart, [&](std::size_t begin, std::size_t end) {
      blend(map.k, map.c, tables, a + begin, b + begin, out + begin, end - begin);
    });
    return;
  }
  vectors::MapLine lines[3];
  bool fused = n >= 96 && ops.blendThroughColour && ExactDifferenceMap(p, &map) && map.fits;
  if (fused) PullMaps(p, colour, &maps);
  for (int ch = 0; ch < 3 && fused; ++ch) {
    fused = vectors::FitMapLine(maps.value[ch], maps.slope, &lines[ch]);
  }
  if (fused) {
    // The bytes of a last partial pixel, in the last band, are only blended.
    const std::size_t whole = n - n % 3;
    bands::ForByteBands(n, apart, [&](std::size_t begin, std::size_t end) {
      const std::size_t done =
          begin + ops.blendThroughColour(map.k, map.c, lines, a + begin, b + begin, out + begin,
                                         end - begin);
      // The rest, from a whole pixel on: blend, then pull the whole pixels.
      for (std::size_t i = done; i < end; ++i) {
        const std::int32_t v = a[i] + map.g[b[i] - a[i] + 255];
        out[i] = static_cast<std::uint8_t>(i < whole ? maps.value[i % 3][v] : v);
      }
    });
    return;
  }
  BlendBytes(a, b, out, n, p);
  PullTowardColour(out, n / 3, p, colour);
}

void BlendSamples(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n,
                  float p) {
  vectors::MixSamples(a, b, out, n, p);
}

}  // namespace dravik::crossfade
