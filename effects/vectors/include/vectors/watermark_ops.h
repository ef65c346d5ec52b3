// The watermark's slice of the vector layer's table (see ops.h): its
// blends and gathers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::vectors {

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

// The watermark blend's kinds, each for the weights its name says, in the
// order of WatermarkOps::gatherBlend.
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

struct WatermarkOps {
  // The blend, each for the weights its name says.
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
};

// The watermark's slice of the current level.
const WatermarkOps& CurrentWatermarkOps();

}  // namespace dravik::vectors
