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

}  // namespace dravik::crossfade
