#include "vectors/bytes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "bands/bands.h"

namespace dravik::vectors {

// ---------------------------------------------------------------------------
// Byte maps.
//
// A map whose entries lie on a line is evaluated per lane as
//   (floor((v << 8) x k / 65536) + b) >> 8 = (floor(v x k / 256) + b) >> 8,
// one unsigned 16-bit high multiply, an add and a shift, all of which SSE2
// has. k and b come from a fit that checks every one of the 256 entries, so
// a map that does not fit exactly is never evaluated this way.

namespace {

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

using SpreadFn = long (*)(const std::int32_t* base, long k, long* offset);

bool FitsAt(SpreadFn spread, const std::int32_t* base, long k, MapLine* line) {
  if (k < 0 || k > 65535) return false;
  long b = 0;
  // The offset must be a 16-bit value, and t is largest at v = 255, where
  // the sum must stay inside 16 bits.
  if (spread(base, k, &b) > 0 || b < 0 || ((255 * k) >> 8) + b > 65535) return false;
  line->k = static_cast<std::uint16_t>(k);
  line->b = static_cast<std::uint16_t>(b);
  return true;
}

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

}  // namespace

bool FitMapLine(const std::int32_t* value, double slope, MapLine* line) {
  const SpreadFn spread = CurrentOps().fitSpread ? CurrentOps().fitSpread : FitSpreadPlain;
  std::int32_t base[256];
  for (int v = 0; v < 256; ++v) {
    if (value[v] < 0 || value[v] > 255) return false;
    base[v] = value[v] * 256;
  }
  if (!(slope >= 0.0 && slope <= 1.0)) return false;
  const long k0 = std::lround(slope * 65536.0);
  for (long k = k0 - 2; k <= k0 + 2; ++k) {
    if (FitsAt(spread, base, k, line)) return true;
  }
  // Rounding in the formula can pull the admissible slopes some way off
  // the nominal one: close in on the least spread, then try its neighbours.
  long lo = std::max(0L, k0 - 128);
  long hi = std::min(65535L, k0 + 128);
  long unused = 0;
  while (hi - lo > 6) {
    const long m1 = lo + (hi - lo) / 3;
    const long m2 = hi - (hi - lo) / 3;
    if (spread(base, m1, &unused) <= spread(base, m2, &unused)) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  const long mid = (lo + hi) / 2;
  if (FitsAt(spread, base, mid, line)) return true;
  for (long d = 1; d <= 16; ++d) {
    if (FitsAt(spread, base, mid + d, line) || FitsAt(spread, base, mid - d, line)) return true;
  }
  return false;
}

void ApplyByteMaps(const ByteMaps& maps, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  const Ops& ops = CurrentOps();
  const int count = maps.count == 3 ? 3 : 1;
  std::uint8_t table[3][256];
  for (int c = 0; c < count; ++c) {
    for (int v = 0; v < 256; ++v) table[c][v] = static_cast<std::uint8_t>(maps.value[c][v]);
  }
  // The maps are chosen and fitted once for the frame; its bands start at
  // whole pixels, where byte i is of channel i % 3 as in the frame.
  const bool apart = bands::BandsApart(in, out, n);
  // A frame too large for the cache goes out past it.
  const bool stream = StreamsFrame(ops, n);
  const auto tables = stream && ops.mapTablesStream ? ops.mapTablesStream : ops.mapTables;
  const auto byTables = [&] {
    bands::ForByteBands(n, apart, [&](std::size_t begin, std::size_t end) {
      tables(table, count, in + begin, out + begin, end - begin);
    });
  };
  // One table is a pair of permutes a vector; three cost more than the
  // arithmetic of their lines, which then goes first.
  if (tables && count == 1) return byTables();
  MapLine lines[3];
  bool fits = ops.mapBytes && n >= 96;  // below a block the table is as quick
  for (int c = 0; c < count && fits; ++c) fits = FitMapLine(maps.value[c], maps.slope, &lines[c]);
  if (!fits && tables) return byTables();
  const bool streamLines = fits && stream && ops.mapBytesStream;
  bands::ForByteBands(n, apart, [&](std::size_t begin, std::size_t end) {
    const std::uint8_t* from = in + begin;
    std::uint8_t* to = out + begin;
    const std::size_t bytes = end - begin;
    std::size_t done = 0;
    if (streamLines) {
      // Up to the output's alignment by table, in whole pixels, so that the
      // lines keep their channels.
      done = StreamHead(to, static_cast<std::size_t>(count), bytes);
      MapBytesByTable(table, count, from, to, 0, done);
      done += ops.mapBytesStream(lines, count, from + done, to + done, bytes - done);
    } else if (fits) {
      done = ops.mapBytes(lines, count, from, to, bytes);
    }
    MapBytesByTable(table, count, from, to, done, bytes);
  });
}

// A streaming copy fences its stores, and its unaligned ends share lines
// with its streamed ones: for the spans of a row (a wipe's, the
// watermark's) that costs several times what it saves, so only long copies
// stream.
constexpr std::size_t kStreamCopyMin = std::size_t{1} << 16;

void CopyBytes(const Ops& ops, std::uint8_t* dst, const std::uint8_t* src, std::size_t n,
               bool stream) {
  if (stream && ops.copyStream && n >= kStreamCopyMin) return ops.copyStream(dst, src, n);
  if (ops.copy && n >= 64) return ops.copy(dst, src, n);
  if (n != 0) std::memcpy(dst, src, n);
}

}  // namespace dravik::vectors
