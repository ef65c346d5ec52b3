// The cross fade kernels' fast paths against their plain formulas, over
// every input value, weights from every tier of the fast paths, odd
// lengths, unaligned and in-place buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "crossfade/kernels.h"
#include "vector_levels.h"

namespace dravik::crossfade {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Weights that reach each way through the blend: the ends (copies), lines
// that fit in 16 bits, weights where none fits (0x1.64f15p-4, 0x1.79639ep-1),
// the smallest weights of the 32-bit path and below it, weights too small
// for exact double arithmetic, and everything outside 0..1.
std::vector<float> Weights() {
  std::vector<float> ps = {0.0f,          -0.0f,         1.0f,        0.5f,          0.3f,
                           0.75f,         1.0f / 3.0f,   0.99999994f, 0x1.64f15p-4f, 0x1.79639ep-1f,
                           0x1.86858cp-3f, 0x1p-8f,      0x1p-9f,     0x1.8p-10f,    0x1p-22f,
                           0x1p-23f,      1e-30f,        1.0000001f,  1.5f,          -0.5f,
                           -1e-7f,        1e30f,         kInf,        -kInf,
                           std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 40; ++i) ps.push_back(unit(rng));
  return ps;
}

TEST(CrossFadeKernels, BlendMatchesTheFormulaForEveryPair) {
  testing::ForEachVectorLevel([&] {
    // Every (a, b) pair once, then the same bytes one off their alignment
    // and one short, so that the vector loops end with a tail.
    std::vector<std::uint8_t> a(65536 + 1), b(65536 + 1);
    for (std::size_t i = 0; i < 65536; ++i) {
      a[i] = static_cast<std::uint8_t>(i & 0xFF);
      b[i] = static_cast<std::uint8_t>(i >> 8);
    }
    std::vector<std::uint8_t> out(a.size()), ref(a.size());
    for (float p : Weights()) {
      SCOPED_TRACE(::testing::Message() << "p " << std::hexfloat << p);
      for (std::size_t offset : {0u, 1u}) {
        const std::size_t n = 65536 - offset;
        reference::BlendBytes(a.data() + offset, b.data() + offset, ref.data(), n, p);
        out.assign(out.size(), 0xCD);
        BlendBytes(a.data() + offset, b.data() + offset, out.data() + offset, n, p);
        ASSERT_TRUE(std::equal(ref.begin(), ref.begin() + n, out.begin() + offset));
        if (offset) {
          EXPECT_EQ(out[0], 0xCD);  // nothing written before the span
        }
      }
      // In place over either input.
      reference::BlendBytes(a.data(), b.data(), ref.data(), 65536, p);
      std::vector<std::uint8_t> overA(a.begin(), a.end() - 1), overB(b.begin(), b.end() - 1);
      BlendBytes(overA.data(), b.data(), overA.data(), 65536, p);
      BlendBytes(a.data(), overB.data(), overB.data(), 65536, p);
      ASSERT_TRUE(std::equal(overA.begin(), overA.end(), ref.begin()));
      ASSERT_TRUE(std::equal(overB.begin(), overB.end(), ref.begin()));
    }
  });
}

TEST(CrossFadeKernels, BlendLeavesBytesPastTheEndAlone) {
  testing::ForEachVectorLevel([&] {
    std::vector<std::uint8_t> a(200, 10), b(200, 250), out(200, 7);
    for (std::size_t n : {0u, 1u, 31u, 33u, 63u, 95u, 97u, 150u}) {
      for (float p : {0.3f, 0x1.64f15p-4f, 0x1.8p-10f, 1.5f}) {
        out.assign(200, 7);
        BlendBytes(a.data(), b.data(), out.data(), n, p);
        for (std::size_t i = n; i < out.size(); ++i) ASSERT_EQ(out[i], 7) << n << " " << p;
      }
    }
  });
}

TEST(CrossFadeKernels, PullMatchesTheFormulaForEveryValue) {
  testing::ForEachVectorLevel([&] {
    // Pixel k holds (k, k, k) for the first 256 pixels, so every channel
    // meets every value; the rest is noise, 257 pixels past, an odd count.
    const std::size_t pixels = 256 + 257;
    std::vector<std::uint8_t> base(3 * pixels + 2);
    std::mt19937 rng(5);
    for (std::size_t i = 0; i < base.size(); ++i) {
      base[i] = i < 768 ? static_cast<std::uint8_t>(i / 3) : static_cast<std::uint8_t>(rng());
    }
    for (float p : Weights()) {
      for (std::uint32_t colour : {0x00000001u, 0x000000FFu, 0x00FF8001u, 0xFF408CE0u, 0x00FFFFFFu}) {
        SCOPED_TRACE(::testing::Message() << "p " << std::hexfloat << p << " colour " << colour);
        std::vector<std::uint8_t> out = base, ref = base;
        PullTowardColour(out.data(), pixels, p, colour);
        reference::PullTowardColour(ref.data(), pixels, p, colour);
        ASSERT_EQ(out, ref);
      }
    }
  });
}

TEST(CrossFadeKernels, BlendThroughColourMatchesBlendThenPull) {
  testing::ForEachVectorLevel([&] {
    std::vector<std::uint8_t> a(65536 + 5), b(65536 + 5);
    std::mt19937 rng(8);
    for (std::size_t i = 0; i < a.size(); ++i) {
      a[i] = i < 65536 ? static_cast<std::uint8_t>(i & 0xFF) : static_cast<std::uint8_t>(rng());
      b[i] = i < 65536 ? static_cast<std::uint8_t>(i >> 8) : static_cast<std::uint8_t>(rng());
    }
    for (float p : Weights()) {
      for (std::uint32_t colour : {0x00000001u, 0x00FF8001u, 0xFF408CE0u, 0x00FFFFFFu}) {
        // Lengths that end inside a pixel and inside a vector block.
        for (std::size_t n : {95u, 96u, 193u, 65536u + 5u}) {
          SCOPED_TRACE(::testing::Message() << "p " << std::hexfloat << p << " colour " << colour
                                            << " n " << n);
          std::vector<std::uint8_t> out(n + 1, 0xEE), ref(n + 1, 0xEE);
          BlendThroughColour(a.data(), b.data(), out.data(), n, p, colour);
          reference::BlendBytes(a.data(), b.data(), ref.data(), n, p);
          reference::PullTowardColour(ref.data(), n / 3, p, colour);
          ASSERT_EQ(out, ref);
        }
      }
    }
  });
}

TEST(CrossFadeKernels, SampleMixMatchesTheFormula) {
  testing::ForEachVectorLevel([&] {
    std::vector<std::int16_t> a(4099), b(4099);
    std::mt19937 rng(3);
    for (auto& v : a) v = static_cast<std::int16_t>(rng());
    for (auto& v : b) v = static_cast<std::int16_t>(rng());
    // The extremes against each other.
    const std::int16_t ends[] = {-32768, 32767, 0, -1, 1};
    for (std::size_t i = 0; i < 25; ++i) {
      a[i] = ends[i % 5];
      b[i] = ends[i / 5];
    }
    for (float p : Weights()) {
      SCOPED_TRACE(::testing::Message() << "p " << std::hexfloat << p);
      for (std::size_t n : {0u, 7u, 8u, 9u, 4099u}) {
        std::vector<std::int16_t> out(a.size(), 0x5A5A), ref(a.size(), 0x5A5A);
        BlendSamples(a.data(), b.data(), out.data(), n, p);
        reference::BlendSamples(a.data(), b.data(), ref.data(), n, p);
        ASSERT_EQ(out, ref) << n;
      }
      std::vector<std::int16_t> inPlace = a, ref(a.size());
      reference::BlendSamples(a.data(), b.data(), ref.data(), a.size(), p);
      BlendSamples(inPlace.data(), b.data(), inPlace.data(), a.size(), p);
      ASSERT_EQ(inPlace, ref);
    }
  });
}

// Every sample value against a grid of partners, both ways round, for
// weights of the 16-bit path's every branch: shifted (below 2^-8), with
// few bits (whole products for many differences), near 1, from a span of
// frames, and the weights it leaves to the double path.
TEST(CrossFadeKernels, SampleMixMatchesTheFormulaForEverySample) {
  const std::int16_t grid[] = {-32768, -32767, -30001, -4097, -256, -3, -2, -1, 0,
                               1,      2,      3,      255,   4096, 12345, 32766, 32767};
  const std::size_t g = std::size(grid);
  std::vector<std::int16_t> a(65536 * g), b(a.size());
  for (std::size_t j = 0; j < g; ++j) {
    for (std::size_t v = 0; v < 65536; ++v) {
      a[j * 65536 + v] = static_cast<std::int16_t>(v);
      b[j * 65536 + v] = grid[j];
    }
  }
  std::vector<float> ps = Weights();
  for (float p : {0x1.fffffep-9f, 0x1.3p-10f, 0x1.000002p-12f, 0x1.abcdefp-11f, 0.25f, 0.375f,
                  0.625f, 0x1p-4f, 0x1.8p-1f, 0x1.fffffcp-1f}) {
    ps.push_back(p);
  }
  for (int frame = 1; frame < 60; frame += 7) ps.push_back(frame / 30.0f / 2.0f);
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> exponent(-13.0f, 0.0f);
  for (int i = 0; i < 20; ++i) ps.push_back(std::exp2(exponent(rng)));
  std::vector<std::int16_t> ref(a.size()), out(a.size());
  for (float p : ps) {
    SCOPED_TRACE(::testing::Message() << "p " << std::hexfloat << p);
    for (bool swapped : {false, true}) {
      const std::int16_t* x = swapped ? b.data() : a.data();
      const std::int16_t* y = swapped ? a.data() : b.data();
      reference::BlendSamples(x, y, ref.data(), a.size(), p);
      testing::ForEachVectorLevel([&] {
        BlendSamples(x, y, out.data(), a.size(), p);
        ASSERT_EQ(out, ref) << (swapped ? "grid first" : "grid second");
      });
    }
  }
}

}  // namespace
}  // namespace dravik::crossfade
