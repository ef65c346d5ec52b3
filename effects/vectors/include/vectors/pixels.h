// Conversions between 4-byte pixels (three colour bytes, then alpha, as
// RGBA8888 frames hold them) and the packed 3-byte pixels the kernels work
// on. The colour bytes keep their order. The fastest level the processor
// has does the work.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::vectors {

// rgb[3k..3k+2] = rgba[4k..4k+2]; rgb lies apart from rgba.
void DropAlpha(const std::uint8_t* rgba, std::uint8_t* rgb, std::size_t pixels);

// rgba[4k..4k+2] = rgb[3k..3k+2], rgba[4k+3] = alphaFrom[4k+3]. alphaFrom
// is rgba itself or lies apart from it; rgb lies apart from both.
void AddAlpha(const std::uint8_t* rgb, const std::uint8_t* alphaFrom, std::uint8_t* rgba,
              std::size_t pixels);

}  // namespace dravik::vectors
