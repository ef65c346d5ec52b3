/*
 * Moves alpha between RGBA frames, or to and from a buffer of one byte per pixel. Each pixel is
 * handled as one 32-bit word with alpha in its top byte. Both functions that write pixels merge
 * into the word already there, so its colour survives.
 */
#include "rgba.h"

#include <bit>
#include <cstring>

namespace dravik::adapters::frei0r {

namespace {

static_assert(std::endian::native == std::endian::little,
              "pixels are read as little-endian words: red in the low byte");

// Going through memcpy lets a byte pointer of any alignment be read as a word.
inline std::uint32_t Load(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

// As 32-bit words: a shift and a mask per pixel, which vectorise on any
// vector set.
void TakeAlpha(const std::uint8_t* __restrict rgba, std::uint8_t* __restrict alpha,
               std::size_t pixels) {
  for (std::size_t k = 0; k < pixels; ++k) alpha[k] = static_cast<std::uint8_t>(Load(rgba + 4 * k) >> 24);
}

void CopyAlpha(const std::uint8_t* __restrict from, std::uint8_t* __restrict rgba,
               std::size_t pixels) {
  for (std::size_t k = 0; k < pixels; ++k) {
    std::uint8_t* p = rgba + 4 * k;
    // A pixel 0x80332211 given alpha from 0xFF000000 becomes 0xFF332211.
    Store(p, (Load(p) & 0x00FFFFFFu) | (Load(from + 4 * k) & 0xFF000000u));
  }
}

void PutAlpha(const std::uint8_t* __restrict alpha, std::uint8_t* __restrict rgba,
              std::size_t pixels) {
  for (std::size_t k = 0; k < pixels; ++k) {
    std::uint8_t* p = rgba + 4 * k;
    Store(p, (Load(p) & 0x00FFFFFFu) | (static_cast<std::uint32_t>(alpha[k]) << 24));
  }
}

}  // namespace dravik::adapters::frei0r
