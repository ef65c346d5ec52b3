// RGBA8888 frames (bytes red, green, blue, alpha) to and from the packed
// 3-byte pixels the effects work on, as plain loops that the compiler
// vectorises (this file is built for that).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::adapters::frei0r {

// Drops alpha: rgb[3k..3k+2] = the red, green, blue of pixel k.
void RgbaToRgb(const std::uint8_t* rgba, std::uint8_t* rgb, std::size_t pixels);

// Packs the colour back with the alpha of `alphaFrom`'s pixel k;
// `alphaFrom` is `rgba` itself or lies apart from it.
void RgbToRgba(const std::uint8_t* rgb, const std::uint8_t* alphaFrom, std::uint8_t* rgba,
               std::size_t pixels);

// The alpha of `from`'s pixels into `rgba`'s, which lie apart from them.
void CopyAlpha(const std::uint8_t* from, std::uint8_t* rgba, std::size_t pixels);

// The alpha bytes of `pixels` RGBA pixels, to `alpha` and back.
void TakeAlpha(const std::uint8_t* rgba, std::uint8_t* alpha, std::size_t pixels);
void PutAlpha(const std::uint8_t* alpha, std::uint8_t* rgba, std::size_t pixels);

}  // namespace dravik::adapters::frei0r
