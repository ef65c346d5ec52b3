#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "effect_harness.h"
#include "vector_levels.h"
#include "fade/fade.h"
#include "fade/kernels.h"

namespace dravik {
namespace {

using hostmedia::AudioBlock;
using hostmedia::Frame;
using testing::Effect;
using testing::U;

enum class Kind { In, Out };

testing::CreateFn CreatorOf(Kind kind) {
  return kind == Kind::In ? CreateVideoFadeIn : CreateVideoFadeOut;
}
const char* NameOf(Kind kind) { return kind == Kind::In ? "fade in" : "fade out"; }

// Sets the fade colour the way the properties dialog does; the effect has
// no other door for it.
void SetColour(IDRVideoEffectPlugin* plugin, COLORREF colour) {
  static_cast<CVideoFadeBase*>(plugin)->m_fadeColor = colour;
}

// A 4 x 2 frame and six samples for clip A and the output, with clip B
// passed as a host passes it.
struct FadeRun {
  explicit FadeRun(Kind kind) : fx{CreatorOf(kind)} {}

  HRESULT Run(float curTime, float total = 2.0f) {
    EXPECT_EQ(fx.plugin->Start(total, 60), S_OK);
    return fx.plugin->ProcessFrame(U(&a), U(&b), U(&audioA), U(&audioB), U(&out), U(&audioOut),
                                   curTime, 0);
  }
  void ExpectReleased() { testing::ExpectAllReleased(a, b, out, audioA, audioB, audioOut); }

  Frame a{4, 2, "A"}, b{4, 2, "B"}, out{4, 2, "out"};
  AudioBlock audioA{6, "aA"}, audioB{6, "aB"}, audioOut{6, "aOut"};
  Effect fx;
};

TEST(Fade, EndsOfTheSpan) {
  // At the colour end every pixel is the colour and every sample 0; at the
  // clip end the output is a byte-exact copy of clip A.
  const COLORREF colour = 0x00336699;  // red 0x99, green 0x66, blue 0x33
  struct Case {
    Kind kind;
    float curTime;
    bool colourEnd;
  } cases[] = {
      {Kind::In, 0.0f, true},
      {Kind::In, 2.0f, false},
      {Kind::Out, 0.0f, false},
      {Kind::Out, 2.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.kind)) + " at " + std::to_string(c.curTime));
    FadeRun r(c.kind);
    SetColour(r.fx.plugin.Get(), colour);
    testing::FillPattern(r.a, 1);
    testing::FillPattern(r.audioA, 2);
    ASSERT_EQ(r.Run(c.curTime), S_OK);
    if (c.colourEnd) {
      for (std::size_t px = 0; px < 8; ++px) {
        EXPECT_EQ(r.out.bytes[3 * px], 0x33);
        EXPECT_EQ(r.out.bytes[3 * px + 1], 0x66);
        EXPECT_EQ(r.out.bytes[3 * px + 2], 0x99);
      }
      EXPECT_EQ(r.audioOut.samples, std::vector<std::int16_t>(6, 0));
    } else {
      EXPECT_EQ(r.out.bytes, r.a.bytes);
      EXPECT_EQ(r.audioOut.samples, r.audioA.samples);
    }
    r.ExpectReleased();
  }
}

TEST(Fade, ValuesTruncateTowardZeroAndWrap) {
  struct Case {
    Kind kind;
    COLORREF colour;
    float curTime;  // of a span of 2 seconds
    std::uint8_t a;
    std::int16_t sample;
    std::uint8_t blue, green, red;
    std::int16_t outSample;
  } cases[] = {
      // w = 0.5: 100.5 truncated; white adds 127.5 to give 228.
      {Kind::In, 0x00000000, 1.0f, 201, -3, 100, 100, 100, -1},
      {Kind::In, 0x00FFFFFF, 1.0f, 201, 3, 228, 228, 228, 1},
      {Kind::Out, 0x00FFFFFF, 1.0f, 201, -3, 228, 228, 228, -1},
      // Only one channel carries colour: 0xFF of red pulls byte 2 alone.
      {Kind::In, 0x000000FF, 1.0f, 0, 0, 0, 0, 127, 0},
      {Kind::In, 0x00FF0000, 1.0f, 0, 0, 127, 0, 0, 0},
      // Fade out at a quarter of the span: w = 0.75.
      {Kind::Out, 0x00000000, 0.5f, 201, 1001, 150, 150, 150, 750},
      // Past the end of the fade in, w = 2: 400 keeps its low 8 bits,
      // 40000 its low 16.
      {Kind::In, 0x00000000, 4.0f, 200, 20000, 144, 144, 144, -25536},
      // Before the start of the fade out, w = 1.5 and the colour term is
      // negative: 10 x 1.5 - 255 x 0.5 = -112.5, truncated to -112 = 144.
      {Kind::Out, 0x00FFFFFF, -1.0f, 10, -100, 144, 144, 144, -150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.kind)) + " at " + std::to_string(c.curTime));
    FadeRun r(c.kind);
    SetColour(r.fx.plugin.Get(), c.colour);
    testing::Fill(r.a, c.a);
    r.audioA.samples.assign(6, c.sample);
    ASSERT_EQ(r.Run(c.curTime), S_OK);
    for (std::size_t px = 0; px < 8; ++px) {
      EXPECT_EQ(r.out.bytes[3 * px], c.blue);
      EXPECT_EQ(r.out.bytes[3 * px + 1], c.green);
      EXPECT_EQ(r.out.bytes[3 * px + 2], c.red);
    }
    EXPECT_EQ(r.audioOut.samples, std::vector<std::int16_t>(6, c.outSample));
  }
}

TEST(Fade, PartialPixelsAreLeftAlone) {
  FadeRun r(Kind::In);
  testing::Fill(r.a, 201);
  testing::Fill(r.out, 1);
  r.out.object->SetBuffer(r.out.bytes.data(), 8);  // two whole pixels and two bytes
  ASSERT_EQ(r.Run(1.0f), S_OK);
  EXPECT_EQ(std::vector<BYTE>(r.out.bytes.begin(), r.out.bytes.begin() + 9),
            (std::vector<BYTE>{100, 100, 100, 100, 100, 100, 1, 1, 1}));
}

TEST(Fade, BeforeAnyStartTheOutputIsDefined) {
  // No Start: the span is 0, so w is a NaN (0 / 0) or an infinity, and the
  // colour term a NaN; every value converts to 0 through the truncation.
  for (Kind kind : {Kind::In, Kind::Out}) {
    for (float t : {0.0f, 1.0f}) {
      SCOPED_TRACE(std::string(NameOf(kind)) + " at " + std::to_string(t));
      Effect fx{CreatorOf(kind)};
      SetColour(fx.plugin.Get(), 0x00FFFFFF);
      Frame a{2, 2}, out{2, 2};
      AudioBlock audioA{4}, audioOut{4};
      testing::Fill(a, 50);
      testing::Fill(out, 9);
      audioA.samples.assign(4, 300);
      audioOut.samples.assign(4, 8);
      ASSERT_EQ(fx.plugin->ProcessFrame(U(&a), nullptr, U(&audioA), nullptr, U(&out),
                                        U(&audioOut), t, 0),
                S_OK);
      EXPECT_EQ(out.bytes, std::vector<BYTE>(12, 0));
      EXPECT_EQ(audioOut.samples, std::vector<std::int16_t>(4, 0));
    }
  }
}

TEST(FadeKernels, WeightsKeepTheirPrecision) {
  // The fade out keeps its quotient in double: 1 - 1/3 rounded once to
  // single precision, not 1 - (1/3 rounded to single).
  EXPECT_EQ(fade::FadeOutWeight(1.0f, 3.0f), static_cast<float>(1.0 - 1.0 / 3.0));
  EXPECT_NE(fade::FadeOutWeight(1.0f, 3.0f), 1.0f - 1.0f / 3.0f);
  EXPECT_EQ(fade::FadeInWeight(1.0f, 3.0f), 1.0f / 3.0f);
}

TEST(FadeKernels, FastPathsMatchTheFormula) {
  testing::ForEachVectorLevel([&] {
    std::mt19937 rng(11);
    // Odd lengths, so that every tail of the fast paths is run.
    for (std::size_t pixels : {0u, 1u, 5u, 31u, 33u, 1367u}) {
      std::vector<std::uint8_t> a(3 * pixels + 2), out, ref;
      std::vector<std::int16_t> sa(2 * pixels + 1), so(sa.size()), sr(sa.size());
      for (auto& v : a) v = static_cast<std::uint8_t>(rng());
      for (auto& v : sa) v = static_cast<std::int16_t>(rng());
      if (pixels == 1367) {  // every byte and the sample extremes are present
        for (std::size_t i = 0; i < 256 * 3; ++i) a[i] = static_cast<std::uint8_t>(i / 3);
        sa[0] = -32768;
        sa[1] = 32767;
        sa[2] = -1;
      }
      std::vector<float> ps = {0.0f, 1e-7f, 1e-30f, 0.25f, 0.3f, 1.0f / 3.0f, 0.49999997f, 0.5f,
                               0.7f, 0.99999994f, 1.0f, 1.5f, -0.5f, -1e-7f, 1e30f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
      // Weights as a span of frames gives them: rounding in the formula
      // moves the line that the vector path fits, differently for each.
      for (int frame = 1; frame < 60; frame += 3) ps.push_back(fade::FadeInWeight(frame / 30.0f, 2.0f));
      for (int frame = 2; frame < 60; frame += 5) ps.push_back(fade::FadeOutWeight(frame / 30.0f, 2.0f));
      for (float p : ps) {
        for (std::uint32_t colour :
             {0x00000000u, 0x00FF8001u, 0xFF123456u, 0x00FFFFFFu, 0x00408CE0u, 0x00050A0Fu}) {
          out.assign(a.size(), 0xAB);
          ref.assign(a.size(), 0xAB);
          fade::FadeBytes(a.data(), out.data(), pixels, p, colour);
          fade::reference::FadeBytes(a.data(), ref.data(), pixels, p, colour);
          ASSERT_EQ(out, ref) << "p " << p << " colour " << colour << " pixels " << pixels;
        }
        so.assign(sa.size(), 0x5A5A);
        sr.assign(sa.size(), 0x5A5A);
        fade::FadeSamples(sa.data(), so.data(), sa.size() - 1, p);
        fade::reference::FadeSamples(sa.data(), sr.data(), sa.size() - 1, p);
        ASSERT_EQ(so, sr) << "p " << p << " samples " << sa.size() - 1;
      }
    }
  });
}

// Every sample value, for weights of the 16-bit path's every branch:
// shifted (below 2^-8, down to where every result is 0), with few bits,
// near 1, and those it leaves to the double path.
TEST(FadeKernels, SampleFadeMatchesTheFormulaForEverySample) {
  std::vector<std::int16_t> a(65536 + 7), out(a.size()), ref(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::int16_t>(i * 40503u);
  std::vector<float> ws = {0.0f,        -0.0f,       0x1p-149f,   0x1p-17f,    0x1.fffffep-17f,
                           0x1p-16f,    0x1.8p-15f,  0x1p-12f,    0x1.3p-10f,  0x1.fffffep-9f,
                           0x1p-8f,     0.25f,       0.375f,      0.5f,        0.75f,
                           0.3f,        1.0f / 3.0f, 0.99999994f, 1.0f,        1.0000001f,
                           -0.25f,      2.0f,        std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 rng(23);
  std::uniform_real_distribution<float> exponent(-17.0f, 0.0f);
  for (int i = 0; i < 30; ++i) ws.push_back(std::exp2(exponent(rng)));
  for (float w : ws) {
    SCOPED_TRACE(::testing::Message() << "w " << std::hexfloat << w);
    fade::reference::FadeSamples(a.data(), ref.data(), a.size(), w);
    testing::ForEachVectorLevel([&] {
      fade::FadeSamples(a.data(), out.data(), a.size(), w);
      ASSERT_EQ(out, ref);
    });
  }
}

TEST(FadeKernels, WorkInPlace) {
  testing::ForEachVectorLevel([&] {
    std::vector<std::uint8_t> a(3 * 100), ref(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<std::uint8_t>(i * 7);
    fade::reference::FadeBytes(a.data(), ref.data(), 100, 0.3f, 0x00102030);
    fade::FadeBytes(a.data(), a.data(), 100, 0.3f, 0x00102030);
    EXPECT_EQ(a, ref);
    std::vector<std::int16_t> s(77), sref(77);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(i * 1000 - 30000);
    fade::reference::FadeSamples(s.data(), sref.data(), s.size(), 0.3f);
    fade::FadeSamples(s.data(), s.data(), s.size(), 0.3f);
    EXPECT_EQ(s, sref);
  });
}

}  // namespace
}  // namespace dravik
