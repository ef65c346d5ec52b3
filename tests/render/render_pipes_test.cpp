// Inputs that can be read only once: a FIFO and standard input ("-" or
// "pipe:0"), each read in one pass and giving what the file gives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

class RenderPipes : public RenderCliFixture {};

TEST_F(RenderPipes, AFifoAndStandardInputAreReadOnce) {
  ASSERT_EQ(Run("render CrossFade " + Path("red.mkv") + " " + Path("small25.mkv") +
                " --codec ffv1 -o " + Path("from-file.mkv")).status, 0);
  const Decoded want = Decode("from-file.mkv");
  ASSERT_EQ(::mkfifo(Path("clip.fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string a, b, redirect;
  } cases[] = {
      // The writer is started in the background; a second open would hang.
      {"a FIFO as A", Path("clip.fifo"), Path("small25.mkv"), ""},
      {"a FIFO as B", Path("red.mkv"), Path("clip.fifo"), ""},
      {"- as A", "-", Path("small25.mkv"), " < '" + Path("red.mkv") + "'"},
      {"pipe:0 as B", Path("red.mkv"), "pipe:0", " < '" + Path("small25.mkv") + "'"},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = "piped-" + std::to_string(i++) + ".mkv";
    std::string feed;
    if (c.a == Path("clip.fifo")) feed = "(cat '" + Path("red.mkv") + "' > '" + Path("clip.fifo") + "' &); ";
    if (c.b == Path("clip.fifo")) feed = "(cat '" + Path("small25.mkv") + "' > '" + Path("clip.fifo") + "' &); ";
    // A bound, so that a reader that opens its input twice fails the test
    // instead of hanging it.
    const Result r = Run("render CrossFade '" + c.a + "' '" + c.b + "' --codec ffv1 -o " + Path(out) + c.redirect,
                         "true; " + feed + "DRAVIK_REGISTRY='" + Path("registry.reg") + "' timeout 60");
    ASSERT_EQ(r.status, 0) << r.err;
    const Decoded got = Decode(out);
    EXPECT_EQ(got.frames, want.frames);
    EXPECT_EQ(got.audio, want.audio);
  }
  const Result both = Run("render CrossFade - pipe:0 -o " + Path("both.mkv") + " < '" + Path("red.mkv") + "'");
  EXPECT_EQ(both.status, 2);
  EXPECT_NE(both.err.find("cannot both be standard input"), std::string::npos) << both.err;
}

}  // namespace
}  // namespace dravik::render
