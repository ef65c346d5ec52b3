// The vector layer's table of the operations several families share: one
// set of fast paths per level, filled once by that level's own source file
// and chosen by the current level. An entry that is null has no fast path
// at that level; its caller runs the plain loop. Each fast path returns how
// far it got (or finishes the span itself, where noted), so that the
// caller's plain loop does the rest. What only one family uses is that
// family's slice of the table, in its own header (crossfade_ops.h,
// wipe_ops.h, watermark_ops.h), filled and chosen the same way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::vectors {

// A byte map on a line: value(v) = (floor((v << 8) x k / 65536) + b) >> 8.
struct MapLine {
  std::uint16_t k = 0;
  std::uint16_t b = 0;
};

// A weight 0 <= w < 1 as w = M / 2^E with a 24-bit M, for the exact 16-bit
// product floor(u x w) = floor(u x K / 2^32) >> shift of an unsigned 16-bit
// u, with the 32-bit K = M x 2^(32 - E + shift).
struct ExactWeight {
  std::uint16_t kh = 0;     // K = kh x 2^16 + kl
  std::uint16_t kl = 0;
  int shift = 0;            // the further shift for E > 32, at most 16
  std::uint16_t whole = 0;  // u & whole == 0 exactly when u x w is whole
};

struct Ops {
  // --- bytes
  // The byte maps on lines, `count` (1 or 3) of them in turn.
  std::size_t (*mapBytes)(const MapLine* lines, int count, const std::uint8_t* in,
                          std::uint8_t* out, std::size_t n);
  // The spread of a line fit at slope k (see bytes.cpp).
  long (*fitSpread)(const std::int32_t* base, long k, long* offset);
  // out[i] = tables[i % count][in[i]], count 1 or 3, over the whole span.
  void (*mapTables)(const std::uint8_t (*tables)[256], int count, const std::uint8_t* in,
                    std::uint8_t* out, std::size_t n);
  // Copies n >= 64 bytes, the whole span.
  void (*copy)(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);

  // --- samples
  // trunc(b x p + a x (1 - p)) with p exact in w (2^-12 <= p < 1); Shift
  // variants for w.shift != 0 at index 1.
  std::size_t (*mixExact[2])(const ExactWeight& w, const std::int16_t* a, const std::int16_t* b,
                             std::int16_t* out, std::size_t n);
  // trunc(b x wb + a x wa) in doubles, low 16 bits.
  std::size_t (*mixDoubles)(const std::int16_t* a, const std::int16_t* b, std::int16_t* out,
                            std::size_t n, double wa, double wb);
  // trunc(a x w), w exact in `w`; index 1 for w.shift != 0.
  std::size_t (*scaleExact[2])(const ExactWeight& w, const std::int16_t* a, std::int16_t* out,
                               std::size_t n);
  // trunc(a x w) in doubles, low 16 bits.
  std::size_t (*scaleDoubles)(const std::int16_t* a, std::int16_t* out, std::size_t n, double w);

  // --- 4-byte pixels (three colour bytes, then alpha) and packed 3-byte
  // ones; each returns the pixels done.
  // The colour bytes of each pixel; rgb lies apart from rgba.
  std::size_t (*dropAlpha)(const std::uint8_t* rgba, std::uint8_t* rgb, std::size_t pixels);
  // Each 3-byte pixel with the alpha of alphaFrom's pixel; alphaFrom is
  // rgba itself or lies apart from it, rgb apart from both.
  std::size_t (*addAlpha)(const std::uint8_t* rgb, const std::uint8_t* alphaFrom,
                          std::uint8_t* rgba, std::size_t pixels);

  // --- stores past the cache, for frames too large to stay in it; each
  // fences its stores before it returns
  // A frame whose output has at least this many bytes streams (measured
  // per level, see StreamsFrame); 0: this level never streams.
  std::size_t streamFrom;
  // copy, n >= 64 bytes, the whole span.
  void (*copyStream)(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
  // mapBytes for an output aligned to 64 bytes.
  std::size_t (*mapBytesStream)(const MapLine* lines, int count, const std::uint8_t* in,
                                std::uint8_t* out, std::size_t n);
  // mapTables, the whole span.
  void (*mapTablesStream)(const std::uint8_t (*tables)[256], int count, const std::uint8_t* in,
                          std::uint8_t* out, std::size_t n);
};

// The shared table of the current level.
const Ops& CurrentOps();

// Whether a frame of `frameBytes` output bytes goes out with the level's
// non-temporal stores: by its size against the level's crossover, or as a
// test or benchmark forces it. The bytes are the same either way.
enum class Streaming : int { kBySize, kNever, kAlways };
void ForceStreaming(Streaming mode);
bool StreamsFrame(const Ops& ops, std::size_t frameBytes);

// The bytes before `out + head` reaches a 64-byte boundary with head a
// multiple of `unit` (1 or 3), at most n: where a streaming loop starts.
inline std::size_t StreamHead(const std::uint8_t* out, std::size_t unit, std::size_t n) {
  std::size_t head = 0;
  while ((reinterpret_cast<std::uintptr_t>(out + head) & 63) != 0 && head < n) head += unit;
  return head < n ? head : n;
}

}  // namespace dravik::vectors
