// Sample kernels shared by the families: the audio mixes. Pure functions
// over spans of 16-bit samples; an output may be the very buffer of an
// input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vectors/ops.h"

namespace dravik::vectors {

// w as an exact weight for 0 <= w < 1; false otherwise.
bool MakeExactWeight(float w, ExactWeight* exact);

// out[i] = trunc(b[i] x p + a[i] x (1 - p)), low 16 bits, over n samples.
void MixSamples(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::size_t n,
                float p);

// out[i] = trunc(a[i] x w), low 16 bits, over n samples.
void ScaleSamples(const std::int16_t* a, std::int16_t* out, std::size_t n, float w);

}  // namespace dravik::vectors
