// The alpha bytes of RGBA8888 frames (bytes red, green, blue, alpha), as
// plain loops that the compiler vectorises (this file is built for that);
// the colour bytes go to and from 3-byte pixels through common/pixels.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dravik::adapters::frei0r {

// The alpha of `from`'s pixels into `rgba`'s, which lie apart from them.
void CopyAlpha(const std::uint8_t* from, std::uint8_t* rgba, std::size_t pixels);

// The alpha bytes of `pixels` RGBA pixels, to `alpha` and back.
void TakeAlpha(const std::uint8_t* rgba, std::uint8_t* alpha, std::size_t pixels);
void PutAlpha(const std::uint8_t* alpha, std::uint8_t* rgba, std::size_t pixels);

}  // namespace dravik::adapters::frei0r
