// dravik-render when the effect fails a ProcessFrame call: a failing exit
// status, one line on standard error naming the frame and the status, and
// nothing left where the output was to go (an older file there is kept).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

class RenderFailure : public RenderCliFixture {
 protected:
  static void SetUpTestSuite() {
    RenderCliFixture::SetUpTestSuite();
    for (const char* name : {"a.mkv", "b.mkv"}) {
      SourceSpec spec;
      spec.video = "testsrc2";
      spec.audio = "sine=frequency=440:sample_rate=48000";
      spec.width = 32;
      spec.height = 24;
      spec.fps = {30, 1};
      spec.frames = 60;
      OutputOptions lossless;
      lossless.codec = "ffv1";
      std::string error;
      ASSERT_TRUE(WriteSourceClip(Path(name), name, spec, lossless, &error)) << error;
    }
    BgrImage image;
    image.width = 4;
    image.height = 2;
    image.bytes.assign(24, 90);
    std::string error;
    ASSERT_TRUE(WriteImage(Path("a.png"), "a.png", image, &error)) << error;
    ASSERT_TRUE(WriteImage(Path("b.png"), "b.png", image, &error)) << error;
    ASSERT_TRUE(WriteWav(Path("a.wav"), std::vector<std::int16_t>(200, 5), {48000, 2}, &error)) << error;
  }

  // The suite's folder, but for the file the runs' standard error goes to.
  static std::set<std::string> Listing() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(s_dir)) names.insert(e.path().filename().string());
    names.erase("stderr.txt");
    return names;
  }

  // Runs dravik-render on the test module, whose effect fails as `mode`
  // says, with an empty registry so that the module named here serves it.
  static Result Run(const std::string& mode, const std::string& args) {
    return RenderCliFixture::Run(args, "DRAVIK_REGISTRY='" + Path("none.reg") + "' DRAVIK_MODULE='" +
                                           DRAVIK_HOLDING_EFFECT_PATH + "' DRAVIK_HOLDING_EFFECT=" + mode);
  }
};

TEST_F(RenderFailure, AFailedCallEndsTheRunAndLeavesNoOutput) {
  struct Case {
    const char* what;
    const char* mode;
    std::string args;
    std::string output;
    const char* said;  // in the one line on standard error
  };
  const std::string clips = "render CrossFade " + Path("a.mkv") + " " + Path("b.mkv");
  const std::string images = "frame CrossFade --a " + Path("a.png") + " --b " + Path("b.png") + " --time 0.2";
  const Case cases[] = {
      {"render, first frame of the span", "fail-at-0", clips + " --codec ffv1 -o " + Path("r0.mkv"),
       "r0.mkv", "the effect failed on frame 0 of its span (0x80004005)"},
      {"render, a frame inside the span", "fail-at-7", clips + " --codec ffv1 -o " + Path("r7.mkv"),
       "r7.mkv", "the effect failed on frame 7 of its span (0x80004005)"},
      {"render, last frame of the span", "fail-at-14", clips + " --codec ffv1 -o " + Path("r14.mkv"),
       "r14.mkv", "the effect failed on frame 14 of its span (0x80004005)"},
      {"render into the default MP4", "fail-at-3", clips + " -o " + Path("r3.mp4"), "r3.mp4",
       "the effect failed on frame 3 of its span (0x80004005)"},
      {"frame", "fail-at-0", images + " -o " + Path("f.png"), "f.png", "the effect failed (0x80004005)"},
      {"frame with audio out", "fail-at-0",
       images + " --audio-a " + Path("a.wav") + " --audio-b " + Path("a.wav") + " --audio-out " +
           Path("o.wav") + " -o " + Path("f.bmp"),
       "f.bmp", "the effect failed (0x80004005)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::set<std::string> before = Listing();
    const Result r = Run(c.mode, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("dravik-render: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // Neither the output, nor a temporary file, nor the audio output.
    EXPECT_EQ(Listing(), before);

    // An older file at the output path, which -y allows to be replaced, is
    // left as it was.
    { std::ofstream(Path(c.output)) << "older output"; }
    const Result again = Run(c.mode, c.args + " -y");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(ReadAll(Path(c.output)), "older output");
    fs::remove(Path(c.output));
    EXPECT_EQ(Listing(), before);
  }
}

// The same runs with the failure past the span complete and write their
// outputs, so the runs above end for the effect's failure alone.
TEST_F(RenderFailure, AFailurePastTheSpanNeverComes) {
  const Result render = Run("fail-at-15", "render CrossFade " + Path("a.mkv") + " " + Path("b.mkv") +
                                              " --codec ffv1 -o " + Path("whole.mkv"));
  EXPECT_EQ(render.status, 0) << render.err;
  EXPECT_TRUE(fs::exists(Path("whole.mkv")));
  const Result frame = Run("fail-at-1", "frame CrossFade --a " + Path("a.png") + " --b " + Path("b.png") +
                                            " --time 0.2 -o " + Path("whole.png"));
  EXPECT_EQ(frame.status, 0) << frame.err;
  EXPECT_TRUE(fs::exists(Path("whole.png")));
}

}  // namespace
}  // namespace dravik::render
