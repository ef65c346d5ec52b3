/*
 * Drives the cross fade effect through its plugin interface on small host frames and audio blocks,
 * then compares the cross fade kernels with their reference formulas. An effect test fills the
 * inputs, starts a span, processes one frame and checks the output bytes or samples. The blend
 * weight p is the current time over the span, so in the usual span of 2 seconds time 1.0 means p =
 * 0.5 and time 3.0 means p = 1.5. Start has to come first for p to be a number, and one test
 * leaves it out on purpose.
 */
#include <gtest/gtest.h>

#include <random>

#include "crossfade/crossfade.h"
#include "crossfade/kernels.h"
#include "effect_harness.h"

namespace dravik {
namespace {

using hostmedia::AudioBlock;
using hostmedia::Frame;
using testing::Effect;
using testing::U;

// Sets the fade colour the way the properties dialog does; the effect has
// no other door for it.
void SetColour(IDRVideoEffectPlugin* plugin, COLORREF colour) {
  // The cast is unchecked, so the plugin must come from CreateVideoCrossFade.
  static_cast<CVideoCrossFade*>(plugin)->m_fadeColor = colour;
}

// Frames of 4 x 2 pixels at three bytes each hold 24 bytes. The effect is declared last and so
// destroyed first, while the frames and blocks it was given still exist.
struct CrossFadeRun {
  Frame a{4, 2, "A"}, b{4, 2, "B"}, out{4, 2, "out"};
  AudioBlock audioA{6, "audioA"}, audioB{6, "audioB"}, audioOut{6, "audioOut"};
  Effect fx{CreateVideoCrossFade};

  // Starts the span anew on each call, so one object can be run at several times. A curTime beyond
  // total is allowed and gives a p above 1.
  HRESULT Run(float curTime, float total = 2.0f) {
    EXPECT_EQ(fx.plugin->Start(total, 60), S_OK);
    return fx.plugin->ProcessFrame(U(&a), U(&b), U(&audioA), U(&audioB), U(&out), U(&audioOut),
                                   curTime, 0);
  }
};

TEST(CrossFade, EndsOfTheSpanAreExactCopies) {
  CrossFadeRun r;
  testing::FillPattern(r.a, 1);
  testing::FillPattern(r.b, 2);
  testing::FillPattern(r.audioA, 3);
  testing::FillPattern(r.audioB, 4);
  ASSERT_EQ(r.Run(0.0f), S_OK);
  EXPECT_EQ(r.out.bytes, r.a.bytes);
  EXPECT_EQ(r.audioOut.samples, r.audioA.samples);
  // The same output objects are used again, so B's bytes must replace the copy of A left by the
  // first run.
  ASSERT_EQ(r.Run(2.0f), S_OK);
  EXPECT_EQ(r.out.bytes, r.b.bytes);
  EXPECT_EQ(r.audioOut.samples, r.audioB.samples);
  testing::ExpectAllReleased(r.a, r.b, r.out, r.audioA, r.audioB, r.audioOut);
}

TEST(CrossFade, BlendAndColourValues) {
  // Colour bytes run red, green, blue from the low end, but pixels are stored blue first, so
  // 0x000000FF changes the third byte. Colour 0 means no pull: the blend stays 150, while colour 1
  // halves it to 75. In the last row 0 x -0.5 + 200 x 1.5 = 300, and 300 - 256 = 44.
  struct Case {
    COLORREF colour;
    float curTime;
    std::uint8_t a, b;
    std::uint8_t blue, green, red;
  } cases[] = {
      {0x00000000, 1.0f, 100, 201, 150, 150, 150},  // 150.5 truncated
      {0x000000FF, 1.0f, 100, 201, 75, 75, 202},    // 150 x 0.5 + 255 x 0.5
      {0x00000001, 1.0f, 100, 201, 75, 75, 75},     // almost black still pulls
      {0x00000000, 3.0f, 0, 200, 44, 44, 44},       // p = 1.5: 300 keeps its low 8 bits
  };
  for (const Case& c : cases) {
    CrossFadeRun r;
    SetColour(r.fx.plugin.Get(), c.colour);
    testing::Fill(r.a, c.a);
    testing::Fill(r.b, c.b);
    ASSERT_EQ(r.Run(c.curTime), S_OK);
    for (std::size_t px = 0; px < 8; ++px) {
      EXPECT_EQ(r.out.bytes[3 * px], c.blue) << "colour " << c.colour;
      EXPECT_EQ(r.out.bytes[3 * px + 1], c.green);
      EXPECT_EQ(r.out.bytes[3 * px + 2], c.red);
    }
  }
}

TEST(CrossFade, AudioMixTruncatesTowardZero) {
  CrossFadeRun r;
  r.audioA.samples = {-3, 3, 1000, -32768, 32767, 0};
  r.audioB.samples = {0, 0, 0, 0, 0, 1};
  ASSERT_EQ(r.Run(1.0f), S_OK);
  // At p = 0.5, -3 gives -1.5 and must become -1, where rounding down would give -2. Likewise
  // 32767 gives 16383.5 and becomes 16383.
  EXPECT_EQ(r.audioOut.samples, (std::vector<std::int16_t>{-1, 1, 500, -16384, 16383, 0}));
}

TEST(CrossFade, PartialPixelsAreBlendedButNotPulledTowardTheColour) {
  CrossFadeRun r;
  SetColour(r.fx.plugin.Get(), 0x00FFFFFF);
  testing::Fill(r.a, 100);
  testing::Fill(r.b, 201);
  testing::Fill(r.out, 1);
  // Only the length told to the effect shrinks. The vector keeps its 24 bytes, so the two after
  // the span can be checked for their old value 1. Whole pixels go from 150 to 150 x 0.5 + 255 x
  // 0.5 = 202, and the two loose bytes stay at the blended 150.
  r.out.object->SetBuffer(r.out.bytes.data(), 8);  // two whole pixels and two bytes
  ASSERT_EQ(r.Run(1.0f), S_OK);
  const std::vector<BYTE> expected = {202, 202, 202, 202, 202, 202, 150, 150, 1, 1};
  EXPECT_EQ(std::vector<BYTE>(r.out.bytes.begin(), r.out.bytes.begin() + 10), expected);
}

TEST(CrossFade, BeforeAnyStartTheOutputIsDefined) {
  Effect fx{CreateVideoCrossFade};
  Frame a{2, 2}, b{2, 2}, out{2, 2};
  testing::Fill(a, 50);
  testing::Fill(b, 60);
  testing::Fill(out, 9);
  // No Start: the span is 0, so p is a NaN (0 / 0) or an infinity.
  for (float t : {0.0f, 1.0f}) {
    // The audio pointers are null, and the call must still succeed and write the 12 bytes of
    // video.
    ASSERT_EQ(fx.plugin->ProcessFrame(U(&a), U(&b), nullptr, nullptr, U(&out), nullptr, t, 0), S_OK);
    EXPECT_EQ(out.bytes, std::vector<BYTE>(12, 0));
  }
}

TEST(CrossFadeKernels, FastPathsMatchTheFormula) {
  std::mt19937 rng(7);
  // 4099 and 1031 are no multiples of a vector block, so the loops finish with a tail. 4099 bytes
  // are also 1366 whole pixels and one byte over, which the pull must leave alone.
  std::vector<std::uint8_t> a(4099), b(4099), out(4099), ref(4099);
  std::vector<std::int16_t> sa(1031), sb(1031), so(1031), sr(1031);
  for (auto& v : a) v = static_cast<std::uint8_t>(rng());
  for (auto& v : b) v = static_cast<std::uint8_t>(rng());
  for (auto& v : sa) v = static_cast<std::int16_t>(rng());
  for (auto& v : sb) v = static_cast<std::int16_t>(rng());
  const float ps[] = {0.0f, 1e-7f, 0.25f, 0.3f, 0.49999997f, 0.5f, 0.7f, 0.99999994f, 1.0f,
                      1.5f, -0.5f, 1e30f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()};
  for (float p : ps) {
    crossfade::BlendBytes(a.data(), b.data(), out.data(), a.size(), p);
    crossfade::reference::BlendBytes(a.data(), b.data(), ref.data(), a.size(), p);
    EXPECT_EQ(out, ref) << "p " << p;
    // 0x01000000 is nonzero as a number though its three colour channels are all 0.
    for (std::uint32_t colour : {0x00FF8001u, 0x01000000u, 0x00FFFFFFu}) {
      // The pull edits its buffer in place, so each side gets its own copy of the same bytes.
      std::vector<std::uint8_t> x = a, y = a;
      crossfade::PullTowardColour(x.data(), x.size() / 3, p, colour);
      crossfade::reference::PullTowardColour(y.data(), y.size() / 3, p, colour);
      EXPECT_EQ(x, y) << "p " << p;
    }
    crossfade::BlendSamples(sa.data(), sb.data(), so.data(), sa.size(), p);
    crossfade::reference::BlendSamples(sa.data(), sb.data(), sr.data(), sa.size(), p);
    EXPECT_EQ(so, sr) << "p " << p;
  }
}

}  // namespace
}  // namespace dravik
