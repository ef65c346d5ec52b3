// Ctrl+C as ffmpeg users expect it: the first interrupt ends the output
// cleanly with what is done (a complete, playable file and a line saying
// so); a second one aborts and removes it.
#include <gtest/gtest.h>

#include <cstdio>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

class RenderInterrupt : public RenderCliFixture {
 protected:
  // A run held inside the span by the stand-in module: A's 60 frames
  // before the span are written by then.
  static std::vector<std::string> Args(const std::string& out) {
    return {"render", "CrossFade", Path("red.mkv"), Path("blue.mkv"), "--codec", "ffv1", "-o", Path(out)};
  }
  static bool Leftovers(const std::string& out) {
    for (const auto& e : fs::directory_iterator(s_dir)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("." + out + ".", 0) == 0) return true;
    }
    return false;
  }
};

TEST_F(RenderInterrupt, TheFirstInterruptFinishesAPlayableFile) {
  WaitingRun run(Path("none.reg"), Path("gate-once"), Args("once.mkv"), Path("once.err"));
  ASSERT_TRUE(run.WaitInsideSpan());
  run.Signal(SIGINT);
  // Noted, not acted on, while the effect is inside a frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(Path("once.mkv")));
  EXPECT_EQ(run.Finish(), 130);
  const std::string said = ReadAll(Path("once.err"));
  EXPECT_NE(said.find("interrupted: finishing"), std::string::npos) << said;
  long long held = 0, total = 0;
  const std::size_t at = said.find("holds the first ");
  ASSERT_NE(at, std::string::npos) << said;
  ASSERT_EQ(std::sscanf(said.c_str() + at, "holds the first %lld of %lld frames", &held, &total), 2);
  // Complete: it decodes to its end, the frames before the span and the
  // span's first, which the effect was inside; not the whole render.
  const Decoded d = Decode("once.mkv");
  EXPECT_EQ(static_cast<long long>(d.frames.size()), held);
  EXPECT_GT(held, 1);
  EXPECT_LT(held, total);
  EXPECT_FALSE(Leftovers("once.mkv"));
}

TEST_F(RenderInterrupt, ASecondInterruptAbortsAndRemovesIt) {
  WaitingRun run(Path("none.reg"), Path("gate-twice"), Args("twice.mkv"), Path("twice.err"));
  ASSERT_TRUE(run.WaitInsideSpan());
  run.Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run.Signal(SIGINT);
  EXPECT_EQ(run.Finish(), 128 + SIGINT);
  EXPECT_FALSE(fs::exists(Path("twice.mkv")));
  EXPECT_FALSE(Leftovers("twice.mkv"));
}

}  // namespace
}  // namespace dravik::render
