#include "vectors/pixels.h"

#include <bit>
#include <cstring>

#include "vectors/ops.h"

namespace dravik::vectors {

namespace {

static_assert(std::endian::native == std::endian::little,
              "pixels are read as little-endian words: the first colour byte low");

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

}  // namespace

void DropAlpha(const std::uint8_t* rgba, std::uint8_t* rgb, std::size_t pixels) {
  const Ops& ops = CurrentOps();
  std::size_t k = ops.dropAlpha ? ops.dropAlpha(rgba, rgb, pixels) : 0;
  for (; k < pixels; ++k) {
    rgb[3 * k] = rgba[4 * k];
    rgb[3 * k + 1] = rgba[4 * k + 1];
    rgb[3 * k + 2] = rgba[4 * k + 2];
  }
}

void AddAlpha(const std::uint8_t* rgb, const std::uint8_t* alphaFrom, std::uint8_t* rgba,
              std::size_t pixels) {
  const Ops& ops = CurrentOps();
  std::size_t k = ops.addAlpha ? ops.addAlpha(rgb, alphaFrom, rgba, pixels) : 0;
  // Widening 3 to 4 bytes vectorises badly without byte shuffles, so the
  // plain loop goes eight pixels at a time through 64-bit words: three in,
  // four out. Each group's alpha is read before its stores, which lets the
  // source be the output itself.
  constexpr std::uint64_t kAlpha2 = 0xFF000000FF000000ull;
  constexpr std::uint64_t kLow3 = 0x0000000000FFFFFFull;
  for (; k + 8 <= pixels; k += 8) {
    const std::uint8_t* in = rgb + 3 * k;
    const std::uint64_t w0 = Load64(in), w1 = Load64(in + 8), w2 = Load64(in + 16);
    const std::uint8_t* from = alphaFrom + 4 * k;
    const std::uint64_t a0 = Load64(from) & kAlpha2, a1 = Load64(from + 8) & kAlpha2,
                        a2 = Load64(from + 16) & kAlpha2, a3 = Load64(from + 24) & kAlpha2;
    // Pixels 0..7 of the 24 bytes: 0-2, 3-5 in w0; 6-7 spans w0 and w1; ...
    const std::uint64_t p0 = w0 & kLow3, p1 = (w0 >> 24) & kLow3;
    const std::uint64_t p2 = ((w0 >> 48) | (w1 << 16)) & kLow3, p3 = (w1 >> 8) & kLow3;
    const std::uint64_t p4 = (w1 >> 32) & kLow3, p5 = ((w1 >> 56) | (w2 << 8)) & kLow3;
    const std::uint64_t p6 = (w2 >> 16) & kLow3, p7 = (w2 >> 40) & kLow3;
    std::uint8_t* out = rgba + 4 * k;
    Store64(out, p0 | (p1 << 32) | a0);
    Store64(out + 8, p2 | (p3 << 32) | a1);
    Store64(out + 16, p4 | (p5 << 32) | a2);
    Store64(out + 24, p6 | (p7 << 32) | a3);
  }
  for (; k < pixels; ++k) {
    const std::uint8_t alpha = alphaFrom[4 * k + 3];
    std::memcpy(rgba + 4 * k, rgb + 3 * k, 3);
    rgba[4 * k + 3] = alpha;
  }
}

}  // namespace dravik::vectors
