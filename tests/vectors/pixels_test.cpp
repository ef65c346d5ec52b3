// The conversions between 4-byte and 3-byte pixels at every vector level,
// against a byte-by-byte copy, over lengths around each level's step and its
// end rule, from unaligned addresses, with guard bytes after every output.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vectors/pixels.h"
#include "vector_levels.h"

namespace dravik::vectors {
namespace {

constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;

// Lengths below, at and around the vector steps (4, 8 and 16 pixels) and
// the whole vector the last step must still find room for.
const std::size_t kLengths[] = {0, 1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 21, 22,
                                23, 31, 33, 37, 38, 39, 63, 65, 127, 1001, 4099};

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    v[i] = static_cast<std::uint8_t>(seed >> 16);
  }
  return v;
}

// The output region, `offset` bytes into a buffer, then guard bytes.
struct Out {
  Out(std::size_t n, std::size_t offset, std::uint8_t fill)
      : bytes(offset + n + kGuard, fill), at(offset), n(n) {
    std::fill(bytes.begin() + at + n, bytes.end(), kGuardByte);
  }
  std::uint8_t* data() { return bytes.data() + at; }
  std::vector<std::uint8_t> Span() const {
    return {bytes.begin() + at, bytes.begin() + at + n};
  }
  bool GuardIntact() const {
    for (std::size_t i = at + n; i < bytes.size(); ++i) {
      if (bytes[i] != kGuardByte) return false;
    }
    return true;
  }
  std::vector<std::uint8_t> bytes;
  std::size_t at, n;
};

TEST(Pixels, DropAlphaKeepsTheColourBytesInOrder) {
  testing::ForEachVectorLevel([] {
    for (std::size_t pixels : kLengths) {
      for (std::size_t offset : {0u, 1u}) {
        SCOPED_TRACE(::testing::Message() << pixels << " pixels, offset " << offset);
        const auto src = Bytes(4 * pixels + offset, static_cast<std::uint32_t>(pixels));
        const std::uint8_t* rgba = src.data() + offset;
        std::vector<std::uint8_t> want(3 * pixels);
        for (std::size_t k = 0; k < pixels; ++k) {
          for (int c = 0; c < 3; ++c) want[3 * k + c] = rgba[4 * k + c];
        }
        Out rgb(3 * pixels, offset, 0);
        DropAlpha(rgba, rgb.data(), pixels);
        EXPECT_EQ(rgb.Span(), want);
        EXPECT_TRUE(rgb.GuardIntact());
      }
    }
  });
}

TEST(Pixels, AddAlphaTakesAlphaFromItsSourceOrInPlace) {
  testing::ForEachVectorLevel([] {
    for (std::size_t pixels : kLengths) {
      for (std::size_t offset : {0u, 3u}) {
        SCOPED_TRACE(::testing::Message() << pixels << " pixels, offset " << offset);
        const auto rgbBytes = Bytes(3 * pixels + offset, static_cast<std::uint32_t>(pixels) + 7);
        const std::uint8_t* rgb = rgbBytes.data() + offset;
        const auto from = Bytes(4 * pixels, static_cast<std::uint32_t>(pixels) + 9);
        std::vector<std::uint8_t> want(4 * pixels);
        for (std::size_t k = 0; k < pixels; ++k) {
          for (int c = 0; c < 3; ++c) want[4 * k + c] = rgb[3 * k + c];
          want[4 * k + 3] = from[4 * k + 3];
        }

        Out apart(4 * pixels, offset, 0x11);
        AddAlpha(rgb, from.data(), apart.data(), pixels);
        EXPECT_EQ(apart.Span(), want);
        EXPECT_TRUE(apart.GuardIntact());

        // The frame's own alpha, as the route writes a frame in place.
        Out inPlace(4 * pixels, offset, 0);
        std::copy(from.begin(), from.end(), inPlace.data());
        AddAlpha(rgb, inPlace.data(), inPlace.data(), pixels);
        EXPECT_EQ(inPlace.Span(), want);
        EXPECT_TRUE(inPlace.GuardIntact());
      }
    }
  });
}

}  // namespace
}  // namespace dravik::vectors
