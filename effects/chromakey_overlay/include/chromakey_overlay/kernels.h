// Chroma key kernel: a pure function over a span of bytes. Every output
// byte depends only on the input byte at the same index, so the output may
// be the very buffer of the input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::chromakey {

// out[i] = trunc(a[i] x r), low 8 bits, over n bytes; r is used in double
// precision as it comes.
void ScaleBytes(const std::uint8_t* a, std::uint8_t* out, std::size_t n, double r);

// The plain per-element formula, the reference the fast paths must match.
namespace reference {
void ScaleBytes(const std::uint8_t* a, std::uint8_t* out, std::size_t n, double r);
}  // namespace reference

}  // namespace dravik::chromakey
