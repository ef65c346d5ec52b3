// What the editor adapters share: the mapping between the hosts' pixel
// layouts (top row first, red first) and the effects' (bottom row first,
// blue first). The effects' arithmetic is never repeated here; only where
// the bytes sit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dravik::adapters {

// A colour 0x00BBGGRR for frames whose first byte is red rather than
// blue: every per-channel formula then meets the channel it was meant for.
inline std::uint32_t ForRedFirst(std::uint32_t colour) {
  return ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

// 0x00BBGGRR from 8-bit channels.
inline std::uint32_t ColourOf(unsigned red, unsigned green, unsigned blue) {
  return (red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16);
}

}  // namespace dravik::adapters
