// The frei0r route writes the same frame whether the host's output is a
// buffer of its own or one of the inputs, as hosts may hand it either.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "adapters/frei0r/route.h"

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

}  // namespace
}  // namespace dravik::adapters::frei0r
