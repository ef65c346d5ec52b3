// Interlaced input: deinterlaced by default (with a note) rather than its
// combing scaled into a progressive output; --deinterlace off keeps the
// fields, on deinterlaces every picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

class RenderInterlace : public RenderCliFixture {
 protected:
  static void SetUpTestSuite() {
    RenderCliFixture::SetUpTestSuite();
    // A moving pattern woven into fields, as MPEG-2 in a TS carries it.
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=50 -t 2 "
                            "-vf tinterlace=interleave_top,setfield=tff -flags +ildct+ilme -c:v mpeg2video "
                            "-q:v 2 -top 1 '" + Path("woven.ts") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // How much each line stands out from the two around it: combing is a
  // picture whose every other line belongs to another moment.
  static double Combing(const Decoded& d) {
    double sum = 0;
    const int w = d.info.width, h = d.info.height;
    for (const auto& f : d.frames)
      for (int y = 1; y + 1 < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int at = 3 * (y * w + x) + 1;
          sum += std::abs(2 * f[at] - f[at - 3 * w] - f[at + 3 * w]);
        }
    return sum / static_cast<double>(d.frames.size());
  }
};

TEST_F(RenderInterlace, InterlacedInputIsDeinterlacedUnlessAskedNotTo) {
  const struct {
    const char* mode;
    bool note;
  } cases[] = {{"", true}, {" --deinterlace auto", true}, {" --deinterlace off", false}, {" --deinterlace on", false}};
  double combing[4] = {};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].mode);
    const std::string out = "woven-" + std::to_string(i) + ".mkv";
    const Result r = Run(std::string("render FadeOut ") + Path("woven.ts") + cases[i].mode +
                         " --set duration=0.5 --codec ffv1 -o " + Path(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("is interlaced (top field first): deinterlaced") != std::string::npos, cases[i].note)
        << r.err;
    const Decoded d = Decode(out);
    // One picture per picture: the clip keeps its rate and length.
    EXPECT_EQ(d.frames.size(), 50u);
    combing[i] = Combing(d);
  }
  EXPECT_EQ(combing[0], combing[1]);
  EXPECT_LT(combing[0], combing[2] * 0.85) << combing[0] << " against " << combing[2];
  EXPECT_LT(combing[3], combing[2] * 0.85);
  // A progressive clip passes untouched by default.
  ASSERT_EQ(Run("render FadeOut " + Path("red.mkv") + " --codec ffv1 -o " + Path("plain-auto.mkv")).status, 0);
  ASSERT_EQ(Run("render FadeOut " + Path("red.mkv") + " --deinterlace off --codec ffv1 -o " +
                Path("plain-off.mkv")).status, 0);
  EXPECT_EQ(Decode("plain-auto.mkv").frames, Decode("plain-off.mkv").frames);
  const Result bad = Run("render FadeOut " + Path("red.mkv") + " --deinterlace maybe -o " + Path("bad.mkv"));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--deinterlace takes auto, on or off"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace dravik::render
