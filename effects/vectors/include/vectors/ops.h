// The vector layer's table: one set of fast paths per level, filled once
// by that level's own source file and chosen by the current level. An
// entry that is null has no fast path at that level; its caller runs the
// plain loop. Each fast path returns how far it got (or finishes the span
// itself, where noted), so that the caller's plain loop does the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vectors/level.h"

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

// The watermark blend's weights for one frame, and the formula's two
// products for every byte value: trunc(vk[v] + sa[s]) is its result bit for
// bit. The fixed-point forms are filled where they apply.
struct BlendWeights {
  double keep, alpha;
  const double* vk;  // v x keep, v = 0..255
  const double* sa;  // s x alpha, s = 0..255
  // Both weights within 0..1: the 15-bit fixed-point path applies.
  bool fixed;
  // Both weights whole multiples of 2^-15: its sums are exact, no byte
  // needs the doubles.
  bool exact15;
  std::int16_t keep15, alpha15;
  // The weights in units of 2^-30, below 2^30.
  std::int32_t keep30, alpha30;
  // Both whole multiples of 1/64 (0.25, 0.5, ...): v x keep64 + s x alpha64
  // is the exact sum in sixty-fourths and fits 16 bits.
  bool exact64;
  std::int8_t keep64, alpha64;
  // The difference step: base + floor((d x step + offset) / 2^16), d = s - v,
  // base s (fromMark) or v; carryAbove = 65535 - offset. Low products in
  // the window (low product + doubtShift <= doubtWidth) are doubtful.
  struct {
    bool usable, fromMark, checkDoubt;
    std::int16_t step;
    std::uint16_t carryAbove;
    std::uint16_t doubtShift, doubtWidth;
  } step;
};

// A fixed-point sum within this many units (2^-15 or 2^-30) of a whole
// number is redone from the doubles.
inline constexpr std::int32_t kBlendMargin = 258;

// The pixels of one group of the wipe's cell masks: 3 bytes each, -1 for B.
inline constexpr std::int32_t kCellMaskPixels = 32;

// The watermark blend's kinds, each for the weights its name says, in the
// order of Ops::gatherBlend.
enum BlendKind : int {
  kBlend15,         // fixed
  kBlend30,         // fixed
  kBlend30Wrap,     // fixed, keep30 + alpha30 > 2^30
  kBlend64,         // exact64
  kBlendStep,       // step.usable: + 1 for fromMark, + 2 for checkDoubt
  kBlendKinds = kBlendStep + 4,
};

// One row of the watermark's rectangle for the gathering blend: the
// sampled pixels of a source row, 64 output bytes a block, each block
// shuffled out of 128 bytes of the source row from its base. Where the
// pixels of a block lie further apart (a rectangle shrunk more than about
// two times), the block is split into `windows` parts of equal size, each
// shuffled out of its own 128 bytes.
inline constexpr std::size_t kGatherBlockBytes = 64;
inline constexpr int kGatherMaxWindows = 4;
struct GatherRow {
  const std::uint8_t* primary;  // the background bytes under the row
  const std::uint8_t* src;      // the source row
  const std::uint8_t* next;     // the source row after it, fetched into the cache
  const std::uint8_t* srcEnd;   // the end of the source frame: no load reaches past it
  std::uint8_t* out;
  std::size_t bytes;            // of the row, in blocks of kGatherBlockBytes and a rest
  const std::int32_t* bases;    // per block and window: the window's offset in the source row
  const std::uint8_t (*index)[kGatherBlockBytes];  // per block: each byte's place in its window
  int windows;                  // per block: 1, 2 or kGatherMaxWindows
};

// out[i] = trunc(bg[i] x keep + s[i] x alpha) over the whole span; bg may
// be out itself.
using BlendFn = void (*)(const std::uint8_t* bg, const std::uint8_t* s, std::uint8_t* out,
                         std::size_t n, const BlendWeights& w);

struct Ops {
  // --- bytes
  // The byte maps on lines, `count` (1 or 3) of them in turn.
  std::size_t (*mapBytes)(const MapLine* lines, int count, const std::uint8_t* in,
                          std::uint8_t* out, std::size_t n);
  // The spread of a line fit at slope k (see common/bytes.cpp).
  long (*fitSpread)(const std::int32_t* base, long k, long* offset);
  // out[i] = tables[i % count][in[i]], count 1 or 3, over the whole span.
  void (*mapTables)(const std::uint8_t (*tables)[256], int count, const std::uint8_t* in,
                    std::uint8_t* out, std::size_t n);
  // Copies n >= 64 bytes, the whole span.
  void (*copy)(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);

  // --- the cross fade's blend a + floor((b - a) x p)
  // On the line (floor((d << 7) x k / 65536) + c) >> 6 of d = b - a.
  std::size_t (*blendLine)(std::int16_t k, std::int16_t c, const std::uint8_t* a,
                           const std::uint8_t* b, std::uint8_t* out, std::size_t n);
  // From p = m / 2^shift itself, shift <= 32.
  std::size_t (*blendProduct)(std::int32_t m, int shift, const std::uint8_t* a,
                              const std::uint8_t* b, std::uint8_t* out, std::size_t n);
  // blendLine, then the three per-channel tables of whole pixels, over the
  // whole span (the bytes of a last partial pixel are only blended).
  void (*blendThroughTables)(std::int16_t k, std::int16_t c, const std::uint8_t (*tables)[256],
                             const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                             std::size_t n);
  // blendLine, then the three per-channel map lines of whole pixels.
  std::size_t (*blendThroughColour)(std::int16_t k, std::int16_t c, const MapLine* lines,
                                    const std::uint8_t* a, const std::uint8_t* b,
                                    std::uint8_t* out, std::size_t n);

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

  // --- the wipe's cells: pixels of a row of repeating cells of `period`
  // (16..95) pixels whose first `fill` are B; returns the first column
  // left to the caller.
  std::int32_t (*cellPhases)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                             std::int32_t width, std::int32_t phase, std::int32_t fill,
                             std::int32_t period);
  // The same by a cycle of `groups` precomputed masks of kCellMaskPixels.
  std::int32_t (*cellMasked)(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                             std::int32_t width, const std::int8_t* masks, std::int32_t groups);

  // --- the watermark's blend, each for the weights its name says
  BlendFn blend15;      // fixed
  BlendFn blend30[2];   // fixed; [1] where keep30 + alpha30 > 2^30
  BlendFn blend64;      // exact64
  BlendFn blendStep[2][2];  // [fromMark][checkDoubt]
  // Each group: 16 bytes from src + bases[g] shuffled by masks[g] into
  // run + dsts[g]; `next` + bases[g] is fetched into the cache.
  void (*gather)(const std::uint8_t* src, const std::uint8_t* next, const std::int8_t (*masks)[16],
                 const std::int32_t* bases, const std::int32_t* dsts, std::int32_t groups,
                 std::uint8_t* run);
  // The gather and the blend of one rectangle row in one pass, each output
  // byte written once; by BlendKind.
  void (*gatherBlend[kBlendKinds])(const GatherRow& row, const BlendWeights& w);

  // --- 4-byte pixels (three colour bytes, then alpha) and packed 3-byte
  // ones; each returns the pixels done.
  // The colour bytes of each pixel; rgb lies apart from rgba.
  std::size_t (*dropAlpha)(const std::uint8_t* rgba, std::uint8_t* rgb, std::size_t pixels);
  // Each 3-byte pixel with the alpha of alphaFrom's pixel; alphaFrom is
  // rgba itself or lies apart from it, rgb apart from both.
  std::size_t (*addAlpha)(const std::uint8_t* rgb, const std::uint8_t* alphaFrom,
                          std::uint8_t* rgba, std::size_t pixels);
};

// The table of the current level.
const Ops& CurrentOps();

}  // namespace dravik::vectors
