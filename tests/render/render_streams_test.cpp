// Which streams an output carries: no sound in, no sound out (so formats
// without sound can be written), and -an drops the sound.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "cli_fixture.h"

namespace dravik::render {
namespace {

class RenderStreams : public RenderCliFixture {
 protected:
  // How many streams of each kind a file has: {video, audio}.
  static std::pair<int, int> Streams(const std::string& name) {
    AVFormatContext* fmt = nullptr;
    EXPECT_EQ(avformat_open_input(&fmt, Path(name).c_str(), nullptr, nullptr), 0) << name;
    if (!fmt) return {-1, -1};
    avformat_find_stream_info(fmt, nullptr);
    std::pair<int, int> n{0, 0};
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++n.first;
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++n.second;
    }
    avformat_close_input(&fmt);
    return n;
  }
};

TEST_F(RenderStreams, SoundComesOutOnlyWhereItWentIn) {
  // blue.mkv and short.mkv have no sound; red.mkv has.
  const struct {
    std::string args;
    const char* out;
    int audio;
  } cases[] = {
      {"CrossFade " + Path("blue.mkv") + " " + Path("short.mkv") + " --set duration=0.5", "silent.mkv", 0},
      {"CrossFade " + Path("blue.mkv") + " " + Path("short.mkv") + " --set duration=0.5", "silent.gif", 0},
      {"CrossFade " + Path("blue.mkv") + " " + Path("short.mkv") + " --set duration=0.5", "silent.y4m", 0},
      {"FadeIn " + Path("blue.mkv"), "silent-fade.mp4", 0},
      // One clip with sound is enough for a track.
      {"CrossFade " + Path("blue.mkv") + " " + Path("red.mkv"), "half.mkv", 1},
      {"CrossFade " + Path("red.mkv") + " " + Path("blue.mkv"), "sound.mp4", 1},
      // -an drops it.
      {"CrossFade " + Path("red.mkv") + " " + Path("blue.mkv") + " -an", "dropped.mp4", 0},
      {"FadeOut " + Path("red.mkv") + " -an", "dropped.y4m", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const Result r = Run("render " + c.args + " -o " + Path(c.out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Streams(c.out), std::make_pair(1, c.audio));
  }
  // The picture is the same with and without the sound.
  ASSERT_EQ(Run("render FadeOut " + Path("red.mkv") + " --codec ffv1 -o " + Path("with.mkv")).status, 0);
  ASSERT_EQ(Run("render FadeOut " + Path("red.mkv") + " --codec ffv1 -an -o " + Path("without.mkv")).status, 0);
  EXPECT_EQ(Decode("with.mkv").frames, Decode("without.mkv").frames);
}

}  // namespace
}  // namespace dravik::render
