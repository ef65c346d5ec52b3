// Cross fade kernels: pure functions over spans of bytes and samples.
// Every output element depends only on the inputs at the same index, so an
// output may be the very buffer of an input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::crossfade {

// out[i] = trunc(b[i] x p + a[i] x (1 - p)), low 8 bits, over n bytes.
void BlendBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n,
                float p);

// Pulls each whole pixel of `out` toward the colour 0x00BBGGRR by
// m = p below 0.5, else 1 - p: v = trunc(v x (1 - m) + m x channel).
void PullTowardColour(std::uint8_t* out, std::size_t pixels, float p, std::uint32_t colour);

// BlendBytes over n bytes followed by PullTowardColour over the n / 3
// whole pixels of the result, in one pass where it can.
void BlendThroughColour(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                        std::size_t n, float p, std::uint32_t colour);

// out[i] = trunc(b[i] x p + a[i] x (1 - p)), low 16 bits, over n samples.
void BlendSamples(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n,
                  float p);

// The plain per-element formulas, the reference the fast paths must match.
namespace reference {
void BlendBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t n,
                float p);
void PullTowardColour(std::uint8_t* out, std::size_t pixels, float p, std::uint32_t colour);
void BlendSamples(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n,
                  float p);
}  // namespace reference

// The instruction sets the fast paths use: AVX2 where the processor has
// it, else SSE2 on x86, else plain loops. Every path gives the same bytes;
// tests limit the choice to run each of them.
enum class VectorLevel { Plain, Sse2, Avx2 };
VectorLevel CurrentVectorLevel();
// No path above `level` is used from now on (never one the processor lacks).
void LimitVectorLevel(VectorLevel level);

// Byte maps, shared with the one-input kernels of the fades and the chroma
// key: a kernel whose output byte depends on one input byte (and on the
// channel of its pixel) computes its formula once per call for each of the
// 256 input values, with the very operations of its plain loop, and
// applies the results to the frame. Where the results lie on a straight
// line in the input, as they do for weights between 0 and 1, the map runs
// as 16-bit vector arithmetic that is checked against every entry first;
// otherwise it is looked up byte by byte.
struct ByteMaps {
  int count = 1;                // 1: one map for every byte; 3: one per channel of a pixel
  double slope = 0.0;           // d value / d input of the formula, a hint for the line fit
  std::int32_t value[3][256];   // truncated results, before their low 8 bits are kept
};

// out[i] = low 8 bits of maps.value[i % maps.count][in[i]], over n bytes.
void ApplyByteMaps(const ByteMaps& maps, const std::uint8_t* in, std::uint8_t* out, std::size_t n);

}  // namespace dravik::crossfade
