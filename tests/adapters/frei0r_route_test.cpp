// The frei0r route writes the same frame whether the host's output is a
// buffer of its own or one of the inputs, as hosts may hand it either, and
// the same bytes as the MLT route and the module's own step.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "adapters/frei0r/route.h"
#include "adapters/mlt/route.h"
#include "chromakey_overlay/step.h"

namespace dravik::adapters::frei0r {
namespace {

std::vector<std::uint8_t> Random(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& x : v) x = static_cast<std::uint8_t>(rng());
  return v;
}

TEST(Frei0rRoute, OutputInPlaceOfAnInputGivesTheSameFrame) {
  // More pixels than one strip, and a tail of fewer than a word's group.
  const std::size_t pixels = 131072 + 8 * 37 + 5;
  const auto a = Random(4 * pixels, 1), b = Random(4 * pixels, 2);
  const struct {
    Effect effect;
    std::uint32_t colour;
  } cases[] = {{Effect::kCrossFade, 0},        {Effect::kCrossFade, 0x00CC6633},
               {Effect::kFadeIn, 0x00CC6633},  {Effect::kFadeOut, 0},
               {Effect::kChromaKey, 0}};
  for (const auto& c : cases) {
    const Settings settings{0.3, c.colour};
    std::vector<std::uint8_t> apart(a.size());
    frei0r::Run(c.effect, settings, a.data(), b.data(), apart.data(), pixels);
    for (std::size_t k = 0; k < pixels; ++k) {
      ASSERT_EQ(apart[4 * k + 3], a[4 * k + 3]) << "alpha of pixel " << k;
    }
    std::vector<std::uint8_t> overA = a;
    frei0r::Run(c.effect, settings, overA.data(), b.data(), overA.data(), pixels);
    EXPECT_EQ(overA, apart) << "output over A, effect " << static_cast<int>(c.effect);
    if (c.effect == Effect::kCrossFade) {
      std::vector<std::uint8_t> overB = b;
      frei0r::Run(c.effect, settings, a.data(), overB.data(), overB.data(), pixels);
      EXPECT_EQ(overB, apart) << "output over B, colour " << c.colour;
    }
  }
}

// The chroma key's ratio is a double quotient: a position rounded to single
// precision on the way moves a few bytes at most frames of a span.
TEST(Frei0rRoute, ChromaKeyMatchesTheMltRouteAndTheModuleAtEveryFrame) {
  constexpr int kWidth = 320, kHeight = 180;
  constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;
  const auto rgba = Random(4 * kPixels, 3);
  std::vector<std::uint8_t> rgb(3 * kPixels);
  for (std::size_t k = 0; k < kPixels; ++k) {
    for (int c = 0; c < 3; ++c) rgb[3 * k + c] = rgba[4 * k + c];
  }
  // Spans of 49 and 50 frames: positions k/48 and k/49.
  for (const int last : {48, 49}) {
    for (int k = 0; k <= last; ++k) {
      std::vector<std::uint8_t> viaFrei0r(rgba.size());
      frei0r::Run(Effect::kChromaKey, {static_cast<double>(k) / last, 0}, rgba.data(), nullptr,
                  viaFrei0r.data(), kPixels);

      mlt::Job job;
      job.effect = mlt::Effect::kChromaKey;
      mlt::SetTimes(&job, k, last + 1, 25.0);
      std::vector<std::uint8_t> viaMlt = rgb;
      mlt::Video(job, viaMlt.data(), nullptr, viaMlt.data(), kWidth, kHeight);

      std::vector<std::uint8_t> viaModule(rgb.size());
      chromakey::Step(static_cast<float>(k), static_cast<float>(last))
          .Video(rgb.data(), viaModule.data(), rgb.size());

      int againstMlt = 0, againstModule = 0;
      for (std::size_t p = 0; p < kPixels; ++p) {
        for (int c = 0; c < 3; ++c) {
          againstMlt += viaFrei0r[4 * p + c] != viaMlt[3 * p + c];
          againstModule += viaFrei0r[4 * p + c] != viaModule[3 * p + c];
        }
      }
      EXPECT_EQ(againstMlt, 0) << "bytes unlike the MLT route at " << k << "/" << last;
      EXPECT_EQ(againstModule, 0) << "bytes unlike the module at " << k << "/" << last;
    }
  }
}

}  // namespace
}  // namespace dravik::adapters::frei0r
