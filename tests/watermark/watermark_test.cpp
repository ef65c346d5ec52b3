/*
 * Checks the watermark effect at two levels. The Watermark tests edit the settings record inside a
 * live plug-in, call Start with the clip length and then ProcessFrame on frames in memory, and
 * compare output bytes with values worked out by hand. The WatermarkKernels tests call the
 * arithmetic directly: Animate turns a record and a time into opacity and cosines, Place turns
 * those into a rectangle, and Composite draws it and is held to a plain reference version. Most
 * expected numbers come from preset 0, which a new plug-in already holds.
 */
#include "watermark/watermark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "effect_harness.h"
#include "watermark/kernels.h"
#include "watermark/settings.h"

namespace dravik {
namespace {

using hostmedia::AudioBlock;
using hostmedia::Frame;
using testing::Effect;
using testing::U;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The record as the properties dialog leaves it on OK; the effect has no
// other door for it.
WatermarkSettings& Settings(IDRVideoEffectPlugin* plugin) {
  // The downcast is valid only for a plug-in made by CreateVideoWatermark. The result refers to
  // the live record, so a change made through it is what the next ProcessFrame works from.
  return static_cast<CVideoWatermark*>(plugin)->m_settings;
}

// Compares field by field and exactly. Comparing raw bytes would also compare padding, which an
// assignment need not set. A field added to the record needs a line here, or the preset tests will
// not notice it.
void ExpectSameRecord(const WatermarkSettings& a, const WatermarkSettings& b, const char* what) {
  EXPECT_EQ(a.alpha1, b.alpha1) << what;
  EXPECT_EQ(a.alpha2, b.alpha2) << what;
  EXPECT_EQ(a.scale1, b.scale1) << what;
  EXPECT_EQ(a.scale2, b.scale2) << what;
  EXPECT_EQ(a.center1X, b.center1X) << what;
  EXPECT_EQ(a.center1Y, b.center1Y) << what;
  EXPECT_EQ(a.center2X, b.center2X) << what;
  EXPECT_EQ(a.center2Y, b.center2Y) << what;
  EXPECT_EQ(a.rotationX, b.rotationX) << what;
  EXPECT_EQ(a.rotationY, b.rotationY) << what;
  EXPECT_EQ(a.fadeDuration, b.fadeDuration) << what;
  EXPECT_EQ(a.totalDuration, b.totalDuration) << what;
  EXPECT_EQ(a.secondIsPrimary, b.secondIsPrimary) << what;
  EXPECT_EQ(a.customize, b.customize) << what;
  EXPECT_EQ(a.effectIndex, b.effectIndex) << what;
}

TEST(WatermarkPresets, HoldTheFiveAnimations) {
  // Each row lists the fields in the order ExpectSameRecord checks them: the start and end values
  // of opacity, scale and placement, then turns, durations and flags.
  const struct {
    const char* name;
    WatermarkSettings record;
  } expected[] = {
      {"Watermark Logo", {0.0, 0.5, 0.25, 0.25, 0.9, 0.1, 0.9, 0.1, 0, 0, 3.0, 5.0, 0, false, 0}},
      {"Spin In", {0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.5, 0.5, 0, 2, 3.0, 3.0, 0, false, 1}},
      {"Spin Out", {1.0, 0.0, 1.0, 0.0, 0.5, 0.5, 1.0, 0.0, 0, 2, 3.0, 3.0, 1, true, 2}},
      {"Shrink to Center", {1.0, 0.0, 1.0, 0.0, 0.5, 0.5, 0.5, 0.5, 0, 0, 3.0, 3.0, 1, false, 3}},
      {"Grow from Center", {0.0, 1.0, 0.0, 1.0, 0.5, 0.5, 0.5, 0.5, 0, 0, 3.0, 3.0, 0, false, 4}},
  };
  // The bound comes from the module but the table is local, so a new preset needs a row here too,
  // or expected[i] reads past the end.
  for (int i = 0; i < kWatermarkPresetCount; ++i) {
    ExpectSameRecord(g_watermarkPresets[i], expected[i].record, expected[i].name);
    // LoadPreset replaces every field, whatever the target held before.
    WatermarkSettings target;
    // Fills the target with a value that no preset holds, so a field LoadPreset skipped would show
    // even where the expected value is 0.
    std::memset(&target, 0x5A, sizeof target);
    // Set separately to the opposite of the expected value, because a flag filled with 0x5A might
    // merely read as true and match by chance.
    target.customize = !expected[i].record.customize;
    LoadPreset(i, &target);
    ExpectSameRecord(target, expected[i].record, expected[i].name);
  }
}

// Later tests rely on this: those that load no preset start from the logo record and change only
// the fields they need.
TEST(Watermark, NewObjectHoldsTheLogo) {
  Effect fx{CreateVideoWatermark};
  ExpectSameRecord(Settings(fx.plugin.Get()), g_watermarkPresets[0], "new object");
}

// Two clips, the output and the audio blocks of one ProcessFrame.
struct WatermarkRun {
  // At the default 320x240 the logo's scale of 0.25 gives a whole 80x60 rectangle, so its edges
  // and sample positions are exact.
  WatermarkRun(LONG w = 320, LONG h = 240, std::size_t samples = 8)
      : a(w, h, "A"),
        b(w, h, "B"),
        out(w, h, "out"),
        audioA(samples, "audioA"),
        audioB(samples, "audioB"),
        audioOut(samples, "audioOut") {}
  Frame a, b, out;
  AudioBlock audioA, audioB, audioOut;
  // Declared last and so destroyed first: the plug-in goes while the frames and audio blocks it
  // was given still exist.
  Effect fx{CreateVideoWatermark};

  WatermarkSettings& settings() { return Settings(fx.plugin.Get()); }
  // Does not call Start, so the effect keeps the clip length of an earlier Start, or has none at
  // all.
  HRESULT Run(float curTime) {
    return fx.plugin->ProcessFrame(U(&a), U(&b), U(&audioA), U(&audioB), U(&out), U(&audioOut),
                                   curTime, 0);
  }
  HRESULT Run(float totalTime, float curTime) {
    // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
    // function that returns HRESULT.
    EXPECT_EQ(fx.plugin->Start(totalTime, 30), S_OK);
    return Run(curTime);
  }
  // Works only for frames 320 pixels wide with three bytes a pixel and no row padding; tests with
  // other sizes compute the index themselves. Pixel (216, 18) starts at byte 3 * (18 * 320 + 216)
  // = 17928.
  const BYTE* Pixel(const Frame& f, LONG x, LONG y) const {
    return &f.bytes[3 * (static_cast<std::size_t>(y) * 320 + x)];
  }
};

TEST(Watermark, LogoAnimationAt320x240) {
  // The logo's opacity goes from 0 to 0.5 over 3 seconds. At 1.5 s it is 0.25, so 200 * 0.75 + 100
  // * 0.25 = 175; at 4 s it stays at 0.5 and gives 150. In a clip of 2 seconds the span is 2, so 1
  // s is again the halfway point.
  const struct {
    float totalTime, curTime;
    bool drawn;
    BYTE blended;  // 200 under 100
  } cases[] = {
      {5.0f, 0.0f, false, 200},  // alpha 0
      {5.0f, 1.5f, true, 175},   // t 0.5, alpha 0.25
      {5.0f, 4.0f, true, 150},   // past the animation: t 1, alpha 0.5
      {2.0f, 1.0f, true, 175},   // a span shorter than the animation compresses it
  };
  for (const auto& c : cases) {
    WatermarkRun r;
    testing::Fill(r.a, 200);
    testing::Fill(r.b, 100);
    testing::FillPattern(r.audioA, 3);
    ASSERT_EQ(r.Run(c.totalTime, c.curTime), S_OK);
    if (!c.drawn) {
      EXPECT_EQ(r.out.bytes, r.a.bytes) << c.curTime;
    } else {
      for (LONG y = 0; y < 240; ++y) {
        for (LONG x = 0; x < 320; ++x) {
          // The rectangle is 80x60, and the placement is a fraction of the space left over: 0.9 *
          // (320 - 80) = 216 and 0.1 * (240 - 60) = 18.
          const bool inside = x >= 216 && x < 296 && y >= 18 && y < 78;
          ASSERT_EQ(r.Pixel(r.out, x, y)[0], inside ? c.blended : 200) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(r.audioOut.samples, r.audioA.samples);
    testing::ExpectAllReleased(r.a, r.b, r.out, r.audioA, r.audioB, r.audioOut);
  }
}

TEST(Watermark, LogoSamplesEveryFourthPixel) {
  WatermarkRun r;
  testing::Fill(r.a, 0);  // v x 0.75 adds nothing: the output is trunc(s x 0.25)
  testing::FillPattern(r.b, 9);
  ASSERT_EQ(r.Run(5.0f, 1.5f), S_OK);
  for (LONG j = 0; j < 60; ++j) {
    for (LONG k = 0; k < 80; ++k) {
      // The whole clip B is shrunk into 80x60, so one step in the output is 320 / 80 = 4 pixels in
      // the source, with no averaging of the pixels between.
      const BYTE* s = r.Pixel(r.b, 4 * k, 4 * j);
      const BYTE* o = r.Pixel(r.out, 216 + k, 18 + j);
      // Integer division is the same truncation as multiplying by 0.25, which a double holds
      // exactly: 203 gives 50.75 and then 50.
      for (int c = 0; c < 3; ++c) ASSERT_EQ(o[c], s[c] / 4) << k << "," << j;
    }
  }
}

TEST(Watermark, TransitionsRunFromClipAToClipB) {
  // Starts at 1 because the logo ends at opacity 0.5 and never becomes clip B. Presets 2 and 3 set
  // secondIsPrimary, so there clip A shrinks away over B; in 1 and 4 clip B grows over A. Both
  // ways must start at A and end at B.
  for (int preset = 1; preset < kWatermarkPresetCount; ++preset) {
    WatermarkRun r(33, 17);
    LoadPreset(preset, &r.settings());
    testing::FillPattern(r.a, 1);
    testing::FillPattern(r.b, 2);
    ASSERT_EQ(r.Run(3.0f, 0.0f), S_OK);
    EXPECT_EQ(r.out.bytes, r.a.bytes) << "preset " << preset << " at t 0";
    ASSERT_EQ(r.Run(3.0f, 3.0f), S_OK);
    EXPECT_EQ(r.out.bytes, r.b.bytes) << "preset " << preset << " at t 1";
    // The audio is clip A's whichever clip is the background.
    EXPECT_EQ(r.audioOut.samples, r.audioA.samples);
  }
}

TEST(Watermark, TurningMirrorsAndNarrows) {
  enum Expect { MirrorRows, MirrorColumns, BackgroundOnly };
  const struct {
    const char* what;
    // Whole turns over the animation: with 1, t 0.5 is half a turn and shows the picture mirrored,
    // and t 0.25 is a quarter turn, edge on, with nothing to draw.
    LONG rotationX, rotationY;
    double scale;
    float curTime;  // over a span of 1 second
    Expect expect;
  } cases[] = {
      {"rotationY 1 at t 0.5", 0, 1, 1.0, 0.5f, MirrorRows},
      {"rotationX 1 at t 0.5", 1, 0, 1.0, 0.5f, MirrorColumns},
      {"cosX almost 0 at t 0.25", 1, 0, 1.0, 0.25f, BackgroundOnly},
      {"scale 0", 0, 0, 0.0, 0.5f, BackgroundOnly},
  };
  for (const auto& c : cases) {
    WatermarkRun r(9, 7);
    WatermarkSettings& s = r.settings();
    // Full opacity with equal start and end values makes each output pixel an exact copy of a
    // source pixel and leaves rotation as the only thing that changes with time.
    s.alpha1 = s.alpha2 = 1.0;
    s.scale1 = s.scale2 = c.scale;
    s.center1X = s.center1Y = s.center2X = s.center2Y = 0.5;
    s.rotationX = c.rotationX;
    s.rotationY = c.rotationY;
    s.fadeDuration = 1.0;
    testing::FillPattern(r.a, 4);
    testing::FillPattern(r.b, 5);
    ASSERT_EQ(r.Run(1.0f, c.curTime), S_OK);
    for (LONG y = 0; y < 7; ++y) {
      for (LONG x = 0; x < 9; ++x) {
        const BYTE* o = &r.out.bytes[3 * (y * 9 + x)];
        // Half a turn reverses one axis only: row 0 of the output is row 6 of clip B for
        // MirrorRows, and column 0 is column 8 for MirrorColumns.
        const BYTE* e = c.expect == MirrorRows      ? &r.b.bytes[3 * ((6 - y) * 9 + x)]
                        : c.expect == MirrorColumns ? &r.b.bytes[3 * (y * 9 + 8 - x)]
                                                    : &r.a.bytes[3 * (y * 9 + x)];
        ASSERT_EQ(std::vector<BYTE>(o, o + 3), std::vector<BYTE>(e, e + 3))
            << c.what << " at " << x << "," << y;
      }
    }
  }
}

TEST(Watermark, SecondIsPrimarySwapsTheFramesNotTheAudio) {
  WatermarkRun r(8, 4);
  WatermarkSettings& s = r.settings();
  s.secondIsPrimary = 1;
  // Start and end values are equal, so the result does not depend on curTime. Half of 8x4 is a 4x2
  // rectangle, placed at the first corner.
  s.alpha1 = s.alpha2 = 1.0;
  s.scale1 = s.scale2 = 0.5;
  s.center1X = s.center1Y = s.center2X = s.center2Y = 0.0;
  testing::Fill(r.a, 10);
  testing::Fill(r.b, 20);
  testing::FillPattern(r.audioA, 7);
  testing::FillPattern(r.audioB, 8);
  ASSERT_EQ(r.Run(3.0f, 1.0f), S_OK);
  for (LONG y = 0; y < 4; ++y) {
    for (LONG x = 0; x < 8; ++x) {
      const BYTE expected = x < 4 && y < 2 ? 10 : 20;  // A over B in the first corner
      EXPECT_EQ(r.out.bytes[3 * (y * 8 + x)], expected) << x << "," << y;
    }
  }
  EXPECT_EQ(r.audioOut.samples, r.audioA.samples);
}

TEST(Watermark, ProgressWithoutAUsableDivisor) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    // Without Start the effect has no clip length to measure progress against.
    bool start;  // Start(5, 150) first
    double fadeDuration;
    float curTime;
    // The two outcomes are the ends of the animation. A time that is zero, negative or not a
    // number must count as the start, and a time above 0 with no span to divide by must count as
    // the end.
    bool drawnAtHalf;  // t 1 (alpha 0.5) rather than t 0 (a copy of A)
  } cases[] = {
      {"fadeDuration 0 at 0", true, 0.0, 0.0f, false},
      {"fadeDuration 0 after 0", true, 0.0, 0.01f, true},
      {"no Start, curTime 0", false, 3.0, 0.0f, false},
      {"no Start, curTime 1", false, 3.0, 1.0f, true},
      {"curTime not a number", true, 3.0, nan, false},
      {"negative curTime", true, 3.0, -1.0f, false},
  };
  for (const auto& c : cases) {
    WatermarkRun r;
    r.settings().fadeDuration = c.fadeDuration;
    testing::Fill(r.a, 200);
    testing::Fill(r.b, 100);
    if (c.start) {
      ASSERT_EQ(r.fx.plugin->Start(5.0f, 150), S_OK);
    }
    ASSERT_EQ(r.Run(c.curTime), S_OK) << c.what;
    if (c.drawnAtHalf) {
      // The first logo pixel is 200 * 0.5 + 100 * 0.5 = 150, and its left neighbour must still be
      // background, so both opacity and position are checked.
      EXPECT_EQ(r.Pixel(r.out, 216, 18)[0], 150) << c.what;
      EXPECT_EQ(r.Pixel(r.out, 215, 18)[0], 200) << c.what;
    } else {
      EXPECT_EQ(r.out.bytes, r.a.bytes) << c.what;
    }
  }
}

TEST(Watermark, PartialPixelsStayInside) {
  // Two pixels take 6 bytes, while the buffers set below report 8, which leaves 2 bytes that form
  // no whole pixel.
  WatermarkRun r(2, 1, 4);
  testing::Fill(r.a, 10);
  testing::Fill(r.out, 99);
  // A primary and output longer than the frame, ending in a partial pixel.
  std::vector<BYTE> primary(8, 10), outBytes(10, 99);
  r.a.object->SetBuffer(primary.data(), 8);
  r.out.object->SetBuffer(outBytes.data(), 8);
  ASSERT_EQ(r.Run(5.0f, 0.0f), S_OK);
  // At t 0 the output is a copy of the primary over all 8 reported bytes, the partial pixel
  // included. The last two bytes lie beyond the reported length and must keep their 99.
  EXPECT_EQ(outBytes, (std::vector<BYTE>{10, 10, 10, 10, 10, 10, 10, 10, 99, 99}));
}

TEST(Watermark, SettingsOutsideTheDialogsRangesStayInsideTheFrames) {
  // Opaque at full size wherever the record points: every output byte is a
  // sampled watermark byte, so a read outside the frame would show a guard.
  constexpr BYTE kGuard = 0xEE;
  constexpr LONG W = 23, H = 11;
  const struct {
    const char* what;
    double alpha, scale1, scale2, centre;
    // The lowest LONG is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int
    // before the minus sign is applied.
    LONG rotationX, rotationY;
  } cases[] = {
      {"scale above 1", 1.0, 5.0, 5.0, 0.5, 0, 0},
      {"scale and placement far out", 1.0, -3.0, 40.0, 9.0, 0, 0},
      {"alpha above 1, negative placement", 7.0, 2.0, 2.0, -4.0, 0, 0},
      {"turns at the LONG limits", 1.0, 1.0, 1.0, 0.5, 2147483647, -2147483647 - 1},
      {"many turns, mirrored both ways", 1.0, 3.0, 1.0, 0.3, 7, -5},
      {"values not a number", kNaN, kNaN, 1.0, kNaN, 3, 3},
  };
  for (const auto& c : cases) {
    // The span and the clip are both 1 second, so these times are t itself: both ends, the half
    // turn and two uneven points between.
    for (float curTime : {0.0f, 0.37f, 0.5f, 0.77f, 1.0f}) {
      Effect fx{CreateVideoWatermark};
      WatermarkSettings& s = Settings(fx.plugin.Get());
      s.alpha1 = s.alpha2 = c.alpha;
      s.scale1 = c.scale1;
      s.scale2 = c.scale2;
      s.center1X = s.center1Y = s.center2X = s.center2Y = c.centre;
      s.rotationX = c.rotationX;
      s.rotationY = c.rotationY;
      s.fadeDuration = 1.0;
      const std::size_t bytes = 3 * W * H, guard = 64;
      std::vector<BYTE> a(bytes, 1), b(bytes + 2 * guard, kGuard), out(bytes + 2 * guard, kGuard);
      // Clip B holds 0 to 199 and clip A holds 1, so no blend of them can reach the guard value
      // 0xEE, which is 238.
      for (std::size_t i = 0; i < bytes; ++i) b[guard + i] = static_cast<BYTE>(i % 200);
      hostmedia::MediaRef va("A"), vb("B"), vo("out");
      va->SetBuffer(a.data(), static_cast<LONG>(bytes));
      // Only clip A is given a size; the effect has to succeed with the other two frames offering
      // none.
      va->SetVideoSize(W, H);
      vb->SetBuffer(b.data() + guard, static_cast<LONG>(bytes));
      vo->SetBuffer(out.data() + guard, static_cast<LONG>(bytes));
      fx.plugin->Start(1.0f, 30);
      // Null audio pointers must not make the call fail.
      ASSERT_EQ(fx.plugin->ProcessFrame(va.Unknown(), vb.Unknown(), nullptr, nullptr, vo.Unknown(),
                                        nullptr, curTime, 0),
                S_OK);
      for (std::size_t i = 0; i < guard; ++i) {
        ASSERT_EQ(out[i], kGuard) << c.what << ": written before the output";
        ASSERT_EQ(out[guard + bytes + i], kGuard) << c.what << ": written after the output";
      }
      for (std::size_t i = 0; i < bytes; ++i) {
        // The output was filled with the guard value beforehand, so this also fails for a byte
        // that was never written.
        ASSERT_NE(out[guard + i], kGuard) << c.what << " t " << curTime << ": read outside";
      }
    }
  }
  // Clamped to 1, a scale of 5 draws the whole frame once, pixel for pixel.
  WatermarkRun r(W, H);
  WatermarkSettings& s = r.settings();
  s.alpha1 = s.alpha2 = 1.0;
  // The placement is still the logo's 0.9 and 0.1, but a full-size picture leaves no free space,
  // so its origin is 0 and the copy is exact.
  s.scale1 = s.scale2 = 5.0;
  testing::FillPattern(r.a, 1);
  testing::FillPattern(r.b, 2);
  ASSERT_EQ(r.Run(3.0f, 1.0f), S_OK);
  EXPECT_EQ(r.out.bytes, r.b.bytes);
}

TEST(WatermarkKernels, AnimationAndLayoutOfTheLogo) {
  // The time comes before the clip length here, the reverse of WatermarkRun::Run.
  const watermark::Animation a = watermark::Animate(g_watermarkPresets[0], 1.5f, 5.0f);
  EXPECT_EQ(a.t, 0.5);
  EXPECT_EQ(a.alpha, 0.25);
  EXPECT_EQ(a.keep, 0.75);
  const watermark::Layout l = watermark::Place(a, 320, 240);
  EXPECT_TRUE(l.draws);
  EXPECT_EQ(l.w, 80);
  EXPECT_EQ(l.h, 60);
  EXPECT_EQ(l.x0, 216);
  EXPECT_EQ(l.y0, 18);
  // Source pixels for each output pixel: 320 / 80 across and 240 / 60 down.
  EXPECT_EQ(l.sx, 4.0);
  EXPECT_EQ(l.sy, 4.0);
  // A quarter turn leaves a cosine that is almost, not exactly, 0.
  WatermarkSettings s = g_watermarkPresets[0];
  s.rotationX = 1;
  const watermark::Animation q = watermark::Animate(s, 0.75f, 5.0f);
  // The cosine is not exactly 0, so a test for equality with 0 would miss this case; draws has to
  // be false because the width comes to less than one pixel.
  EXPECT_NE(q.cosX, 0.0);
  EXPECT_LT(std::fabs(q.cosX), 1e-15);
  EXPECT_FALSE(watermark::Place(q, 320, 240).draws);
}

TEST(WatermarkKernels, FastPathMatchesTheFormula) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(11);
  struct Size {
    std::int32_t w, h;
  };
  // Odd sizes, a single pixel, and rows wider than one pass of columns.
  const Size sizes[] = {{1, 1}, {7, 5}, {33, 17}, {101, 3}, {2500, 4}, {4500, 3}, {64, 48}};
  std::vector<WatermarkSettings> records(g_watermarkPresets, g_watermarkPresets + 5);
  // Covers negative turns, both axes turning at once and an opacity that does not end at 1.
  WatermarkSettings turning = g_watermarkPresets[1];
  turning.rotationX = -3;
  turning.rotationY = 5;
  turning.alpha2 = 0.7;
  records.push_back(turning);
  WatermarkSettings odd = g_watermarkPresets[0];
  odd.scale1 = 0.13;
  odd.scale2 = 1.7;
  odd.alpha1 = 0.31;
  odd.center2X = 0.77;
  odd.rotationX = 1;
  records.push_back(odd);
  // Opacities whose sums often fall on whole numbers, where a fast path
  // must not round differently from the doubles, and opacities in
  // sixty-fourths.
  for (double alpha : {1.0 / 3.0, 0.1, 0.7, 0.25, 0.75, 17.0 / 64.0}) {
    WatermarkSettings fixed = g_watermarkPresets[4];
    fixed.alpha1 = fixed.alpha2 = alpha;
    records.push_back(fixed);
  }
  for (const Size& size : sizes) {
    const std::size_t bytes = 3 * static_cast<std::size_t>(size.w) * size.h;
    // Only the primary and the outputs have the two extra bytes; the watermark buffer ends with
    // its last whole pixel, so neither version may read beyond that.
    const std::size_t n = bytes + 2;  // a trailing partial pixel
    std::vector<std::uint8_t> primary(n), mark(bytes);
    for (auto& v : primary) v = static_cast<std::uint8_t>(rng());
    for (auto& v : mark) v = static_cast<std::uint8_t>(rng());
    for (std::size_t r = 0; r < records.size(); ++r) {
      for (int step = 0; step <= 40; ++step) {
        // Step 37 falls on the end at 3 seconds and steps 38 to 40 go past it; the earlier steps
        // give fractions that are mostly not round.
        const float curTime = 3.0f * static_cast<float>(step) / 37.0f;
        const watermark::Animation a = watermark::Animate(records[r], curTime, 3.0f);
        // The different fills make a byte that both versions failed to write show up as a
        // mismatch.
        std::vector<std::uint8_t> fast(n, 1), ref(n, 2);
        watermark::Composite(primary.data(), mark.data(), fast.data(), n, size.w, size.h, a);
        watermark::reference::Composite(primary.data(), mark.data(), ref.data(), n, size.w, size.h,
                                        a);
        ASSERT_EQ(fast, ref) << size.w << "x" << size.h << " record " << r << " t " << a.t;
      }
    }
  }
}

// When the output overwrites an input, later pixels may read bytes already written, so the result
// depends on the order of the work. The fast version must give what the reference gives in that
// case too.
TEST(WatermarkKernels, OutputSharingABufferFollowsThePlainOrder) {
  const std::int32_t w = 16, h = 9;
  const std::size_t bytes = 3 * w * h;
  std::vector<std::uint8_t> primary(bytes), mark(bytes);
  std::mt19937 rng(3);
  for (auto& v : primary) v = static_cast<std::uint8_t>(rng());
  for (auto& v : mark) v = static_cast<std::uint8_t>(rng());
  WatermarkSettings s = g_watermarkPresets[1];
  const watermark::Animation a = watermark::Animate(s, 1.3f, 3.0f);
  for (bool outIsMark : {false, true}) {
    // Each version gets its own copy of the shared buffer. With a single one, the second call
    // would start from the first call's output.
    std::vector<std::uint8_t> fast = outIsMark ? mark : primary, ref = fast;
    const std::uint8_t* p1 = outIsMark ? primary.data() : fast.data();
    const std::uint8_t* p2 = outIsMark ? primary.data() : ref.data();
    const std::uint8_t* m1 = outIsMark ? fast.data() : mark.data();
    const std::uint8_t* m2 = outIsMark ? ref.data() : mark.data();
    watermark::Composite(p1, m1, fast.data(), bytes, w, h, a);
    watermark::reference::Composite(p2, m2, ref.data(), bytes, w, h, a);
    EXPECT_EQ(fast, ref) << (outIsMark ? "output is the watermark" : "output is the primary");
  }
}

}  // namespace
}  // namespace dravik
