// Where the effect sits on the timeline: --at puts the span on A, --after
// picks the clip that plays on, and each clip can be trimmed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

class RenderPlacement : public RenderCliFixture {
 protected:
  static void SetUpTestSuite() {
    RenderCliFixture::SetUpTestSuite();
    // A moving pattern with sound, so that frames and samples tell where
    // they come from.
    MakeClip("pattern.mkv", "testsrc2", "sine=frequency=300:sample_rate=48000", 64, 48, {30, 1}, 150);
    MakeClip("long-red.mkv", "color=c=0xC02010", "sine=frequency=440:sample_rate=48000", 64, 48, {30, 1}, 270);
    BgrImage logo;
    logo.width = 16;
    logo.height = 12;
    logo.bytes.assign(3 * 16 * 12, 255);
    std::string error;
    ASSERT_TRUE(WriteImage(Path("logo.png"), "logo.png", logo, &error)) << error;
  }
  static bool Red(const std::vector<std::uint8_t>& f) { return f[2] > 150 && f[0] < 60; }
  static bool Blue(const std::vector<std::uint8_t>& f) { return f[0] > 150 && f[2] < 60; }
};

TEST_F(RenderPlacement, AtAndAfterPlaceTheSpanAndPickWhoPlaysOn) {
  const std::string ab = Path("red.mkv") + " " + Path("blue.mkv") + " --set duration=1 --codec ffv1";
  const struct {
    std::string options;
    const char* out;
    std::size_t frames;
    int spanStart;       // first output frame of the span
    const char* after;   // who shows after the span: "red" or "blue"
  } cases[] = {
      {"", "default.mkv", 150, 60, "blue"},  // A's end: 90 + 90 - 30
      {" --at 0.5", "at.mkv", 105, 15, "blue"},
      {" --at 0.5 --after a", "at-a.mkv", 90, 15, "red"},
      {" --after a", "after-a.mkv", 90, 60, "red"},  // the span ends A: the output too
      {" --at 0 --after b", "at0.mkv", 90, 0, "blue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const Result r = Run("render CrossFade " + ab + c.options + " -o " + Path(c.out));
    ASSERT_EQ(r.status, 0) << r.err;
    const Decoded d = Decode(c.out);
    ASSERT_EQ(d.frames.size(), c.frames);
    if (c.spanStart > 0) {
      EXPECT_TRUE(Red(d.frames[c.spanStart - 1]));
    }
    // Halfway through the span the blend is neither clip.
    EXPECT_FALSE(Red(d.frames[c.spanStart + 15]) || Blue(d.frames[c.spanStart + 15]));
    // The span at A's end leaves nothing of A to play on.
    if (c.spanStart + 30 == static_cast<int>(d.frames.size())) continue;
    const auto& next = d.frames[c.spanStart + 30];
    EXPECT_TRUE(std::string(c.after) == "red" ? Red(next) : Blue(next));
    EXPECT_TRUE(std::string(c.after) == "red" ? Red(d.frames.back()) : Blue(d.frames.back()));
  }
  // A span that would run past A's end is refused with the largest --at.
  const Result late = Run("render CrossFade " + ab + " --at 2.5 -o " + Path("late.mkv"));
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.err.find("give --at of at most 2 s"), std::string::npos) << late.err;
  for (const char* bad : {"--at -1", "--at x", "--after c", "--a-start -2", "--b-length 0"}) {
    const Result r = Run("render CrossFade " + ab + " " + bad + " -o " + Path("bad.mkv"));
    EXPECT_EQ(r.status, 2) << bad << ": " << r.err;
  }
  EXPECT_FALSE(fs::exists(Path("late.mkv")));
  EXPECT_FALSE(fs::exists(Path("bad.mkv")));
}

TEST_F(RenderPlacement, TrimsTakeAPartOfEachClip) {
  ASSERT_EQ(Run("render CrossFade " + Path("pattern.mkv") + " " + Path("pattern.mkv") +
                " --set duration=0.5 --a-start 1 --a-length 2 --b-start 3 --codec ffv1 -o " +
                Path("trimmed.mkv")).status, 0);
  const Decoded src = Decode("pattern.mkv"), out = Decode("trimmed.mkv");
  // A's 2 s from 1 s, then B from 3 s (2 s of it), overlapping by 0.5 s.
  ASSERT_EQ(out.frames.size(), 60u + 60u - 15u);
  EXPECT_EQ(out.frames[0], src.frames[30]);
  EXPECT_EQ(out.frames[44], src.frames[74]);
  EXPECT_EQ(out.frames.back(), src.frames.back());
  // The sound is cut with the picture.
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(out.audio[i], src.audio[2 * 48000 + i]) << i;
  const Result past = Run("render FadeIn " + Path("pattern.mkv") + " --a-start 9 -o " + Path("past.mkv"));
  EXPECT_EQ(past.status, 1);
  EXPECT_NE(past.err.find("past the end of the clip"), std::string::npos) << past.err;
  const Result noB = Run("render FadeIn " + Path("pattern.mkv") + " --b-start 1 -o " + Path("nob.mkv"));
  EXPECT_EQ(noB.status, 2);
}

TEST_F(RenderPlacement, AStillLogoOverPartOfAWithAPlayingOn) {
  // The watermark's 5 s from 2 s to 7 s of a 9 s A; A plays to its end.
  const Result r = Run("render Watermark " + Path("long-red.mkv") + " " + Path("logo.png") +
                       " --at 2 --after a --codec ffv1 -o " + Path("logo-over.mkv"));
  ASSERT_EQ(r.status, 0) << r.err;
  const Decoded a = Decode("long-red.mkv"), out = Decode("logo-over.mkv");
  ASSERT_EQ(out.frames.size(), 270u);
  EXPECT_EQ(out.frames[59], a.frames[59]);
  bool drawn = false;
  for (int i = 60; i < 210; ++i) drawn = drawn || out.frames[i] != a.frames[i];
  EXPECT_TRUE(drawn);
  EXPECT_EQ(out.frames[210], a.frames[210]);
  EXPECT_EQ(out.frames[269], a.frames[269]);
  EXPECT_EQ(out.audio, a.audio);

  // A logo with alpha: said once, as what the watermark does.
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=white@0.5:size=16x12,format=rgba "
                          "-frames:v 1 '" + Path("logo-alpha.png") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const Result alpha = Run("render Watermark " + Path("long-red.mkv") + " " + Path("logo-alpha.png") +
                           " --at 2 --after a --codec ffv1 -o " + Path("logo-alpha.mkv"));
  ASSERT_EQ(alpha.status, 0) << alpha.err;
  const std::string note = "blends the whole of " + Path("logo-alpha.png") + " with one opacity";
  const std::size_t at = alpha.err.find(note);
  EXPECT_NE(at, std::string::npos) << alpha.err;
  EXPECT_EQ(alpha.err.find(note, at + 1), std::string::npos) << alpha.err;
  EXPECT_EQ(alpha.err.find("which is dropped"), std::string::npos) << alpha.err;
}

}  // namespace
}  // namespace dravik::render
