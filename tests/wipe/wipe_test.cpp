// The wipe driven through its component interfaces with host media objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect_harness.h"
#include "wipe/kernels.h"
#include "wipe/wipe.h"

namespace dravik {
namespace {

using hostmedia::AudioBlock;
using hostmedia::Frame;
using testing::Effect;
using testing::U;

constexpr BYTE kA = 0x0A, kB = 0x0B, kUnwritten = 0xEE;

CVideoWipe* Wipe(const Effect& fx) { return static_cast<CVideoWipe*>(fx.plugin.Get()); }

// Frames of uniform A and B bytes, so each output pixel reads as a letter.
struct WipeRun {
  WipeRun(LONG w, LONG h, std::size_t samples = 4)
      : width(w), a(w, h, "A"), b(w, h, "B"), out(w, h, "out"), audioA(samples, "aA"),
        audioB(samples, "aB"), audioOut(samples, "aOut") {
    testing::Fill(a, kA);
    testing::Fill(b, kB);
    testing::Fill(out, kUnwritten);
    audioA.samples.assign(samples, 1000);
    audioB.samples.assign(samples, -1000);
    audioOut.samples.assign(samples, 7);
  }
  HRESULT Run(LONG code, float curTime, float total = 1.0f) {
    Wipe(fx)->m_wipeType = code;
    EXPECT_EQ(fx.plugin->Start(total, 30), S_OK);
    return Process(curTime);
  }
  HRESULT Process(float curTime) {
    return fx.plugin->ProcessFrame(U(&a), U(&b), U(&audioA), U(&audioB), U(&out), U(&audioOut),
                                   curTime, 0);
  }
  // The output rows from row 0 (the bottom) up, one letter per pixel:
  // A, B, '.' for an unwritten pixel.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (std::size_t px = 0; px < out.bytes.size() / 3; ++px) {
      if (px % width == 0) rows.emplace_back();
      const BYTE v = out.bytes[3 * px];
      rows.back() += v == kA ? 'A' : v == kB ? 'B' : v == kUnwritten ? '.' : '?';
    }
    return rows;
  }
  void ExpectReleased() { testing::ExpectAllReleased(a, b, out, audioA, audioB, audioOut); }

  LONG width;
  hostmedia::Frame a, b, out;
  AudioBlock audioA, audioB, audioOut;
  Effect fx{CreateVideoWipe};
};

std::vector<std::string> Uniform(LONG w, LONG h, char c) { return std::vector<std::string>(h, std::string(w, c)); }

// Runs one frame of `code` at progress p (curTime p over a span of 1).
std::vector<std::string> Pattern(LONG code, LONG w, LONG h, float p) {
  WipeRun r(w, h);
  EXPECT_EQ(r.Run(code, p), S_OK);
  r.ExpectReleased();
  return r.Rows();
}

TEST(Wipe, NewObjectSettings) {
  Effect fx{CreateVideoWipe};
  EXPECT_EQ(Wipe(fx)->m_wipeType, 1);
  EXPECT_EQ(Wipe(fx)->m_tileSize, 40);
  EXPECT_EQ(Wipe(fx)->m_stripePeriod, 40);
}

TEST(Wipe, DestructionWritesItsDebuggerLine) {
  std::string seen;
  auto previous = platform::SetDebugOutputSink([&](std::string_view s) { seen += s; });
  {
    Effect fx{CreateVideoWipe};
    EXPECT_EQ(seen, "");
  }
  platform::SetDebugOutputSink(std::move(previous));
  EXPECT_EQ(seen, "**** Deleting CVideoWipe...\n");
}

TEST(Wipe, ZeroSizedFramesAreLeftAlone) {
  for (auto [w, h] : {std::pair{0, 2}, std::pair{4, 0}}) {
    WipeRun r(4, 2);
    r.a.object->SetVideoSize(w, h);
    EXPECT_EQ(r.Run(wipe::kCircleToCenter, 0.5f), S_OK);
    EXPECT_EQ(r.Rows(), Uniform(4, 2, '.'));
    EXPECT_EQ(r.audioOut.samples, std::vector<std::int16_t>(4, 0));  // 1000 and -1000 mixed
  }
}

// Progress beyond the span, before any Start or over an empty span is held
// to 0..1, so no pattern reaches outside its rows and the audio stays a mix.
TEST(Wipe, ProgressOutsideTheSpanIsClamped) {
  struct Case {
    const char* what;
    bool start;
    float total, curTime;
    float asP;
  } cases[] = {
      {"before any Start, time 0 (NaN)", false, 0, 0.0f, 0.0f},
      {"before any Start, time 1 (+inf)", false, 0, 1.0f, 1.0f},
      {"empty span, negative time (-inf)", true, 0, -1.0f, 0.0f},
      {"past the end", true, 2.0f, 5.0f, 1.0f},
      {"before the start", true, 2.0f, -3.0f, 0.0f},
      {"negative span", true, -2.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    for (LONG code : {wipe::kLeftToRight, wipe::kCircleFromCenter, wipe::kCircleToCenter,
                      wipe::kHorizontalPart, wipe::kClockwiseDial}) {
      WipeRun r(6, 4);
      Wipe(r.fx)->m_wipeType = code;
      if (c.start) r.fx.plugin->Start(c.total, 30);
      EXPECT_EQ(r.Process(c.curTime), S_OK) << c.what;
      EXPECT_EQ(r.Rows(), Pattern(code, 6, 4, c.asP)) << c.what << ", code " << code;
      EXPECT_EQ(r.audioOut.samples, std::vector<std::int16_t>(4, c.asP == 0.0f ? 1000 : -1000)) << c.what;
    }
  }
}

TEST(Wipe, AudioMix) {
  struct Case {
    float p;
    std::vector<std::int16_t> a, b, expected;
  } cases[] = {
      {0.0f, {5, -7, 32767, -32768}, {1, 2, 3, 4}, {5, -7, 32767, -32768}},
      {1.0f, {5, -7, 32767, -32768}, {1, 2, -3, 4}, {1, 2, -3, 4}},
      {0.5f, {1, -1, 32767, -32768}, {2, -2, 32767, -32768}, {1, -1, 32767, -32768}},
      {0.25f, {100, 0, -100, 0}, {0, 100, 0, -100}, {75, 25, -75, -25}},
  };
  for (const Case& c : cases) {
    WipeRun r(2, 2);
    r.audioA.samples = c.a;
    r.audioB.samples = c.b;
    ASSERT_EQ(r.Run(wipe::kLeftToRight, c.p), S_OK);
    EXPECT_EQ(r.audioOut.samples, c.expected) << "p " << c.p;
  }
}

TEST(Wipe, UnknownPatternsLeaveTheFrameButMixTheAudio) {
  for (LONG code : {0, 14, -3}) {
    WipeRun r(3, 2);
    ASSERT_EQ(r.Run(code, 1.0f), S_OK);
    EXPECT_EQ(r.Rows(), Uniform(3, 2, '.')) << code;
    EXPECT_EQ(r.audioOut.samples, std::vector<std::int16_t>(4, -1000)) << code;
    r.ExpectReleased();
  }
}

// ---- The patterns through the object --------------------------------------

TEST(WipePatterns, EndsArePureAOrPureB) {
  for (LONG code : {1, 2, 3, 4, 7, 8, 9, 10, 11}) {
    EXPECT_EQ(Pattern(code, 9, 7, 0.0f), Uniform(9, 7, 'A')) << code;
    EXPECT_EQ(Pattern(code, 9, 7, 1.0f), Uniform(9, 7, 'B')) << code;
  }
  for (LONG code : {5, 12, 13}) EXPECT_EQ(Pattern(code, 9, 7, 0.0f), Uniform(9, 7, 'A')) << code;
  EXPECT_EQ(Pattern(wipe::kCircleToCenter, 9, 7, 1.0f), Uniform(9, 7, 'B'));
}

TEST(WipePatterns, TiesAndDirections) {
  struct Case {
    LONG code;
    LONG w, h;
    float p;
    std::vector<std::string> rows;  // row 0, the bottom, first
  } cases[] = {
      {wipe::kLeftToRight, 4, 1, 0.5f, {"BBAA"}},   // column t is A
      {wipe::kRightToLeft, 4, 1, 0.5f, {"AABB"}},   // column t is B
      {wipe::kRightToLeft, 4, 1, 0.25f, {"AAAB"}},
      {wipe::kTopToBottom, 2, 4, 0.25f, {"AA", "AA", "AA", "BB"}},  // enters at the top
      {wipe::kTopToBottom, 2, 4, 0.5f, {"AA", "AA", "BB", "BB"}},   // row t is B
      {wipe::kBottomToTop, 2, 4, 0.5f, {"BB", "BB", "AA", "AA"}},   // row t is A
      {wipe::kHorizontalPart, 5, 2, 0.4f, {"ABBAA", "ABBAA"}},      // k = 2
      {wipe::kHorizontalPart, 6, 1, 0.5f, {"ABBBAA"}},              // k = 3
      {wipe::kVerticalPart, 1, 5, 0.4f, {"A", "B", "B", "A", "A"}},
      {wipe::kVerticalPart, 1, 4, 0.0f, {"A", "A", "A", "A"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pattern(c.code, c.w, c.h, c.p), c.rows) << "code " << c.code << " p " << c.p;
  }
}

TEST(WipePatterns, LeftToRightAtSeventyPercentOf720Columns) {
  WipeRun r(720, 1);
  ASSERT_EQ(r.Run(wipe::kLeftToRight, 1.4f, 2.0f), S_OK);  // p = 0.699999988
  EXPECT_EQ(r.Rows()[0], std::string(503, 'B') + std::string(217, 'A'));
}

TEST(WipePatterns, CheckerboardAndBlinds) {
  WipeRun r(80, 41);
  ASSERT_EQ(r.Run(wipe::kCheckerboard, 1.4f, 2.0f), S_OK);  // fill 27, not 28
  const auto rows = r.Rows();
  const std::string even = std::string(27, 'B') + std::string(13, 'A') + std::string(27, 'B') + std::string(13, 'A');
  const std::string odd = std::string(7, 'B') + std::string(13, 'A') + std::string(27, 'B') +
                          std::string(13, 'A') + std::string(20, 'B');  // shifted by 20
  EXPECT_EQ(rows[0], even);
  EXPECT_EQ(rows[39], even);
  EXPECT_EQ(rows[40], odd);

  // Half way: a true checkerboard of 20-column cells, ties to A.
  const auto half = Pattern(wipe::kCheckerboard, 60, 41, 0.5f);
  EXPECT_EQ(half[0], std::string(20, 'B') + std::string(20, 'A') + std::string(20, 'B'));
  EXPECT_EQ(half[40], std::string(20, 'A') + std::string(20, 'B') + std::string(20, 'A'));

  const auto vertical = Pattern(wipe::kVerticalBlind, 45, 1, 0.5f);
  EXPECT_EQ(vertical[0], std::string(20, 'B') + std::string(20, 'A') + std::string(5, 'B'));
  const auto horizontal = Pattern(wipe::kHorizontalBlind, 1, 45, 0.5f);  // bands fill upward
  std::string column;
  for (const auto& row : horizontal) column += row;
  EXPECT_EQ(column, std::string(20, 'B') + std::string(20, 'A') + std::string(5, 'B'));
}

TEST(WipePatterns, Ellipses) {
  EXPECT_EQ(Pattern(wipe::kCircleFromCenter, 8, 4, 1.0f),
            (std::vector<std::string>{"AAAAAAAA", "BBBBBBBA", "BBBBBBBB", "BBBBBBBA"}));
  EXPECT_EQ(Pattern(wipe::kCircleToCenter, 8, 4, 0.0f),
            (std::vector<std::string>{"BBBBBBBB", "AAAAAAAB", "AAAAAAAA", "AAAAAAAB"}));
  std::vector<std::string> rows = Uniform(16, 8, 'A');
  rows[3] = "AAAABBBBBBBAAAAA";
  rows[4] = "AAAABBBBBBBBAAAA";
  rows[5] = "AAAABBBBBBBAAAAA";
  EXPECT_EQ(Pattern(wipe::kCircleFromCenter, 16, 8, 0.5f), rows);

  // On 720 x 480 at p = 1 the last column stays A in every row.
  const auto big = Pattern(wipe::kCircleFromCenter, 720, 480, 1.0f);
  for (std::size_t i = 0; i < big.size(); ++i) ASSERT_EQ(big[i].back(), 'A') << "row " << i;
  EXPECT_EQ(big[0], std::string(720, 'A'));
  EXPECT_EQ(big[240].front(), 'B');
}

TEST(WipePatterns, DialsCentreRowAndSweep) {
  struct Case {
    LONG code;
    LONG w, h;
    float p;
    std::vector<std::string> rows;
  } cases[] = {
      // p = 1: only the starting half of the centre row (angle pi) stays A.
      {wipe::kClockwiseDial, 5, 3, 1.0f, {"BBBBB", "BBBAA", "BBBBB"}},
      {wipe::kCounterClockwiseDial, 5, 3, 1.0f, {"BBBBB", "AABBB", "BBBBB"}},
      {wipe::kClockwiseDial, 4, 3, 1.0f, {"BBBB", "BBBA", "BBBB"}},  // even width: cx = 2
      {wipe::kCounterClockwiseDial, 4, 3, 1.0f, {"BBBB", "AABB", "BBBB"}},
      // p = 0.5: below the centre B, the centre row and above A.
      {wipe::kClockwiseDial, 5, 5, 0.5f, {"BBBBB", "BBBBB", "AAAAA", "AAAAA", "AAAAA"}},
      {wipe::kCounterClockwiseDial, 4, 4, 0.5f, {"BBBB", "BBBB", "AAAA", "AAAA"}},
      // A quarter turn, just short of -pi/2: the ray straight down is already B.
      {wipe::kClockwiseDial, 5, 5, 0.25f, {"AABBB", "AABBB", "AAAAA", "AAAAA", "AAAAA"}},
      {wipe::kCounterClockwiseDial, 5, 5, 0.25f, {"BBBAA", "BBBAA", "AAAAA", "AAAAA", "AAAAA"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pattern(c.code, c.w, c.h, c.p), c.rows) << "code " << c.code << " p " << c.p;
  }
}

}  // namespace
}  // namespace dravik
