#include "rgba.h"

#include <bit>
#include <cstring>

namespace dravik::adapters::frei0r {

// Plain byte loops, which the compiler vectorises; where the build knows
// the compiler can make clones for wider vector sets (x86), it makes an AVX2
// one too, picked when the program loads, since byte shuffles are what
// these loops need and SSE2 has none.
#if defined(DRAVIK_ADAPTER_CLONES)
#define DRAVIK_CONVERSION __attribute__((target_clones("avx2", "default")))
#else
#define DRAVIK_CONVERSION
#endif

DRAVIK_CONVERSION
void RgbaToRgb(const std::uint8_t* __restrict rgba, std::uint8_t* __restrict rgb,
               std::size_t pixels) {
  for (std::size_t k = 0; k < pixels; ++k) {
    rgb[3 * k] = rgba[4 * k];
    rgb[3 * k + 1] = rgba[4 * k + 1];
    rgb[3 * k + 2] = rgba[4 * k + 2];
  }
}

namespace {

static_assert(std::endian::native == std::endian::little,
              "pixels are read as little-endian words: red in the low byte");

inline std::uint32_t Load(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Widening 3 to 4 bytes vectorises badly, so it goes four pixels at a time
// through 32-bit words: three in, four out. The alpha source is read before
// each group's stores, which lets it be the output itself.
void RgbToRgbaWords(const std::uint8_t* __restrict rgb, const std::uint8_t* alphaFrom,
                    std::uint8_t* rgba, std::size_t pixels) {
  constexpr std::uint32_t kAlpha = 0xFF000000u;
  std::size_t k = 0;
  for (; k + 4 <= pixels; k += 4) {
    const std::uint8_t* in = rgb + 3 * k;
    const std::uint32_t w0 = Load(in), w1 = Load(in + 4), w2 = Load(in + 8);
    const std::uint8_t* from = alphaFrom + 4 * k;
    const std::uint32_t a0 = Load(from) & kAlpha, a1 = Load(from + 4) & kAlpha,
                        a2 = Load(from + 8) & kAlpha, a3 = Load(from + 12) & kAlpha;
    std::uint8_t* out = rgba + 4 * k;
    Store(out, (w0 & 0x00FFFFFFu) | a0);
    Store(out + 4, (w0 >> 24) | ((w1 & 0x0000FFFFu) << 8) | a1);
    Store(out + 8, (w1 >> 16) | ((w2 & 0x000000FFu) << 16) | a2);
    Store(out + 12, (w2 >> 8) | a3);
  }
  for (; k < pixels; ++k) {
    const std::uint8_t alpha = alphaFrom[4 * k + 3];
    std::memcpy(rgba + 4 * k, rgb + 3 * k, 3);
    rgba[4 * k + 3] = alpha;
  }
}

}  // namespace

void RgbToRgba(const std::uint8_t* rgb, const std::uint8_t* alphaFrom, std::uint8_t* rgba,
               std::size_t pixels) {
  RgbToRgbaWords(rgb, alphaFrom, rgba, pixels);
}
// As 32-bit words: a shift and a mask per pixel, which vectorise on any
// vector set.
DRAVIK_CONVERSION
void TakeAlpha(const std::uint8_t* __restrict rgba, std::uint8_t* __restrict alpha,
               std::size_t pixels) {
  for (std::size_t k = 0; k < pixels; ++k) alpha[k] = static_cast<std::uint8_t>(Load(rgba + 4 * k) >> 24);
}

DRAVIK_CONVERSION
void PutAlpha(const std::uint8_t* __restrict alpha, std::uint8_t* __restrict rgba,
              std::size_t pixels) {
  for (std::size_t k = 0; k < pixels; ++k) {
    std::uint8_t* p = rgba + 4 * k;
    Store(p, (Load(p) & 0x00FFFFFFu) | (static_cast<std::uint32_t>(alpha[k]) << 24));
  }
}

}  // namespace dravik::adapters::frei0r
