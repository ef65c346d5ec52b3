// dravik-render on hostile and unusual media made here: sound of any
// channel count, streams whose parameters change mid-way, pictures that
// declare sizes no memory holds, and the numbers and values users type.
// Each case ends in a correct output or one line and a failing status,
// never a signal.
#include <fstream>
#include <iterator>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

int Ffmpeg(const std::string& args) {
  return std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y " + args).c_str());
}

// `count` copies of a 48 kHz tone, merged into one stream of that many
// channels without positions ("N channels"), beside a picture.
void MakeChannels(const std::string& path, int count) {
  std::string split = "[1]aformat=channel_layouts=mono,asplit=" + std::to_string(count);
  std::string merge;
  for (int i = 0; i < count; ++i) {
    split += "[a" + std::to_string(i) + "]";
    merge += "[a" + std::to_string(i) + "]";
  }
  ASSERT_EQ(Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=30:d=2 -f lavfi -i sine=f=440:r=48000:d=2 -filter_complex '" +
                   split + ";" + merge + "amerge=inputs=" + std::to_string(count) +
                   "[a]' -map 0:v -map '[a]' -c:v ffv1 -c:a pcm_s16le '" + path + "'"),
            0);
}

// Replaces every `from` in a file by `to` (of the same length).
void Patch(const std::string& in, const std::string& out, const std::string& from, const std::string& to) {
  std::string bytes = ReadAll(in);
  std::size_t hits = 0;
  for (std::size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
    bytes.replace(at, from.size(), to);
    ++hits;
  }
  ASSERT_GT(hits, 0u);
  std::ofstream(out, std::ios::binary) << bytes;
}

class RenderMedia : public RenderCliFixture {
 protected:
  // A 320 x 256 FFV1 picture whose Matroska track says 16000 x 16000:
  // FFV1 takes its size from the container, so the decoder would make
  // pictures of that size. The two sizes are patched in place (both
  // written in two bytes). Made by the tests that use it.
  static void MakeHuge() {
    if (fs::exists(Path("huge.mkv"))) return;
    ASSERT_EQ(Ffmpeg("-f lavfi -i testsrc2=s=320x256:r=30:d=1 -c:v ffv1 '" + Path("small.mkv") + "'"), 0);
    const std::string tmp = Path("huge-w.mkv");
    Patch(Path("small.mkv"), tmp, std::string("\xB0\x82\x01\x40", 4), std::string("\xB0\x82\x3E\x80", 4));
    Patch(tmp, Path("huge.mkv"), std::string("\xBA\x82\x01\x00", 4), std::string("\xBA\x82\x3E\x80", 4));
    fs::remove(tmp);
  }

  static ClipInfo InfoOf(const std::string& name) {
    std::string error;
    auto clip = ClipReader::Open(Path(name), &error);
    EXPECT_TRUE(clip) << error;
    return clip ? clip->Info() : ClipInfo{};
  }
  static int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }
};

// More than eight planar channels keep their plane pointers past the
// frame's first eight; an encoder that cannot store them gets the nearest
// layout it takes, with one warning.
TEST_F(RenderMedia, SoundOfAnyChannelCountIsWrittenOrMixedDown) {
  for (int n : {9, 16, 64}) MakeChannels(Path("ch" + std::to_string(n) + ".mkv"), n);
  struct Case {
    int channels;
    const char* out;
    const char* options;
    int written;
    bool warned;
  };
  const Case cases[] = {
      {9, "ch9.mp4", "", 8, true},   // AAC: 7.1
      {16, "ch16.mp4", "", 16, false},
      {64, "ch64.mp4", "", 16, true},
      {9, "ch9-pcm.mkv", "--codec ffv1", 9, false},
      {64, "ch64-pcm.mkv", "--codec ffv1", 64, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const Result r = Run("render CrossFade '" + Path("ch" + std::to_string(c.channels) + ".mkv") + "' '" +
                         Path("red.mkv") + "' -o '" + Path(c.out) + "' " + c.options + " --set duration=0.5");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.err), c.warned ? 1 : 0) << r.err;
    if (c.warned) {
      EXPECT_NE(r.err.find("mixed down"), std::string::npos) << r.err;
    }
    EXPECT_EQ(InfoOf(c.out).audio.channels, c.written);
  }
  // A's stereo and B's 9 channels, and the other way round.
  const Result r = Run("render CrossFade '" + Path("red.mkv") + "' '" + Path("ch9.mkv") + "' -o '" +
                       Path("stereo-then-9.mkv") + "' --codec ffv1 --set duration=0.5");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(InfoOf("stereo-then-9.mkv").audio.channels, 2);
  const Result b = Run("render CrossFade '" + Path("ch9.mkv") + "' '" + Path("red.mkv") + "' -o '" +
                       Path("9-then-stereo.mkv") + "' --codec ffv1 --set duration=0.5");
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(NoLeftovers());
}

// Concatenated streams change what their frames carry: 5.1 AAC then mono
// at another rate; pictures of one size and format, then of another.
TEST_F(RenderMedia, StreamsWhoseParametersChangeAreFollowed) {
  ASSERT_EQ(Ffmpeg("-f lavfi -i sine=r=48000:d=1 -af 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' -c:a aac -f adts '" +
                   Path("p1.aac") + "'"), 0);
  ASSERT_EQ(Ffmpeg("-f lavfi -i sine=r=44100:d=1:f=880 -ac 1 -c:a aac -f adts '" + Path("p2.aac") + "'"), 0);
  {
    std::ofstream cat(Path("both.aac"), std::ios::binary);
    cat << ReadAll(Path("p1.aac")) << ReadAll(Path("p2.aac"));
  }
  ASSERT_EQ(Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=30:d=2 -i '" + Path("both.aac") +
                   "' -map 0:v -map 1:a -c:v mpeg2video -c:a copy '" + Path("sound.ts") + "'"), 0);
  Result r = Run("render FadeIn '" + Path("sound.ts") + "' -o '" + Path("sound-out.mkv") + "' --set duration=0.5");
  ASSERT_EQ(r.status, 0) << r.err;
  const Decoded sound = Decode("sound-out.mkv");
  // The mono second keeps sounding (in the first 5.1 channel pair it is
  // mixed into the centre, which the reader brings back to stereo).
  ASSERT_GT(sound.audio.size(), 2u * 48000 * 3 / 2);
  int loud = 0;
  for (std::size_t i = 2 * 48000 * 5 / 4; i < 2 * 48000 * 3 / 2; ++i) loud += std::abs(sound.audio[i]) > 100;
  EXPECT_GT(loud, 1000);

  // 64 x 48 4:2:0, then 96 x 32 4:2:2, timestamps running on.
  ASSERT_EQ(Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=30:d=1 -c:v mpeg2video -f mpegts '" + Path("s1.ts") + "'"), 0);
  ASSERT_EQ(Ffmpeg("-f lavfi -i color=c=white:s=96x32:r=30:d=1 -pix_fmt yuv422p -c:v mpeg2video -output_ts_offset 1 "
                   "-f mpegts '" + Path("s2.ts") + "'"), 0);
  {
    std::ofstream cat(Path("sizes.ts"), std::ios::binary);
    cat << ReadAll(Path("s1.ts")) << ReadAll(Path("s2.ts"));
  }
  for (const char* fit : {"pad", "crop", "stretch"}) {
    SCOPED_TRACE(fit);
    const std::string out = std::string("sizes-") + fit + ".mkv";
    r = Run("render FadeIn '" + Path("sizes.ts") + "' -o '" + Path(out) + "' --codec ffv1 --fit " + fit +
            " --set duration=0.5");
    ASSERT_EQ(r.status, 0) << r.err;
    const Decoded d = Decode(out);
    ASSERT_GE(d.frames.size(), 55u);
    // A late frame: the white 3:1 picture in the 4:3 frame. Padded, the
    // top and bottom rows are black and the middle white; cropped or
    // stretched, white everywhere.
    const std::vector<std::uint8_t>& late = d.frames[55];
    auto at = [&](int x, int y) { return late[3 * (static_cast<std::size_t>(47 - y) * 64 + x) + 1]; };
    EXPECT_GT(at(32, 24), 200);
    if (std::string(fit) == "pad") {
      EXPECT_LT(at(32, 1), 30);
      EXPECT_LT(at(32, 46), 30);
    } else {
      EXPECT_GT(at(32, 1), 200);
    }
  }
  // As clip B, the second size is fitted into A's frame the same way.
  r = Run("render CrossFade '" + Path("red.mkv") + "' '" + Path("sizes.ts") + "' -o '" + Path("sizes-b.mkv") +
          "' --codec ffv1 --fit crop --set duration=0.5");
  EXPECT_EQ(r.status, 0) << r.err;
}

// A size that no memory holds is refused before any picture is decoded;
// an 8K frame would fit by shrinking queues and threads (render_limits).
TEST_F(RenderMedia, ADeclaredSizeBeyondTheBudgetFailsAtOnce) {
  MakeHuge();
  for (const char* out : {"huge-out.mp4", "huge-out.mkv"}) {
    SCOPED_TRACE(out);
    const std::string codec = std::string(out).find(".mkv") != std::string::npos ? " --codec ffv1" : "";
    const Result r = Run("render FadeIn '" + Path("huge.mkv") + "' -o '" + Path(out) + "'" + codec +
                         " --max-memory 4G --set duration=0.5");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(Path("huge.mkv") + " declares pictures of 16000x16000"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("memory budget of 4.0 GB"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path(out)));
  }
  // As clip B, the same.
  Result r = Run("render CrossFade '" + Path("red.mkv") + "' '" + Path("huge.mkv") + "' -o '" +
                 Path("huge-b.mkv") + "' --max-memory 1G --set duration=0.5");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("declares pictures of 16000x16000"), std::string::npos) << r.err;
  // frame weighs the pictures before decoding them; its WAV blocks are
  // compared before that.
  r = RunFrame("FadeIn --a '" + Path("huge.mkv") + "' --time 0.5 -o '" + Path("huge.png") + "' --max-memory 1G");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("declares pictures of 16000x16000"), std::string::npos) << r.err;
  std::string error;
  ASSERT_TRUE(WriteWav(Path("tone44.wav"), std::vector<std::int16_t>(8820, 100), {44100, 2}, &error)) << error;
  r = RunFrame("CrossFade --a '" + Path("huge.mkv") + "' --b '" + Path("huge.mkv") + "' --time 0.5 -o '" +
               Path("huge.png") + "' --audio-a '" + Path("tone.wav") + "' --audio-b '" + Path("tone44.wav") +
               "' --audio-out '" + Path("huge.wav") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("differ in rate"), std::string::npos) << r.err;
  // A budget that is no size is a usage error.
  r = Run("render FadeIn '" + Path("red.mkv") + "' -o '" + Path("x.mkv") + "' --max-memory 12");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--max-memory takes a size"), std::string::npos) << r.err;
  EXPECT_TRUE(NoLeftovers());
}

// The render's clips are opened cheap first: a B that cannot be read is
// said before A is read through.
TEST_F(RenderMedia, AnUnreadableBIsSaidFirst) {
  const Result r = Run("render Watermark '" + Path("red.mkv") + "' '" + Path("garbage.mp4") + "' -o '" +
                       Path("mark.mkv") + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("garbage.mp4"), std::string::npos) << r.err;
}

// Every number the host takes goes through one reader with its range.
TEST_F(RenderMedia, NumbersAreReadOneWayAndHeldToTheirRanges) {
  struct Case {
    const char* args;
    int status;
    const char* says;  // on standard error; "" for nothing
  };
  const std::string a = "--a '" + Path("red.mkv") + "' -o '" + Path("n.png") + "' -y";
  const std::string clip = "'" + Path("red.mkv") + "' -o '" + Path("n.mkv") + "' -y";
  const Case cases[] = {
      {"frame FadeIn --time 0x10 ", 2, "--time takes a number of seconds, not '0x10'"},
      {"frame FadeIn --time 1e-400 ", 0, ""},
      {"frame FadeIn --time 0.1 --span 3.5e38 ", 2, "'3.5e38' is out of that range"},
      {"frame FadeIn --time 0.1 --span 1e-400 ", 2, "'1e-400' is out of that range"},
      {"frame FadeIn --time 0.1 --span 1e3 ", 0, ""},
      {"render FadeIn --still 1e9 ", 2, "--still takes a positive number of seconds up to 86400"},
      {"render FadeIn --fps 0x1e ", 2, "--fps takes a frame rate"},
      {"render FadeIn --fps 2.5e1 --set duration=0.5 ", 0, ""},
      {"render FadeIn --set duration=1e-400 ", 1, "leaves no span"},
      {"render FadeIn --set duration=0x1 ", 2, "takes seconds, not '0x1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const bool frame = std::string(c.args).rfind("frame", 0) == 0;
    const Result r = Run(std::string(c.args) + (frame ? a : clip));
    EXPECT_EQ(r.status, c.status) << r.err;
    if (*c.says) {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_LE(Lines(r.err), 1) << r.err;
  }
}

// A value longer than its field is reported as a clamped one is; a long
// value in an error line is shortened.
TEST_F(RenderMedia, CutAndLongValuesAreReportedInOneLine) {
  const std::string clips = " '" + Path("red.mkv") + "' '" + Path("blue.mkv") + "' -o '" + Path("cut.mkv") + "' -y";
  Result r = Run("render VideoWipe" + clips + " --set duration=" + std::string(62, '0') + "15");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("longer than the 63 characters its field takes"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stored 1;"), std::string::npos) << r.err;
  r = Run("render CrossFade" + clips + " --set duration=" + std::string(126, '0') + "25");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("longer than the 127 characters"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stored 2;"), std::string::npos) << r.err;
  // Within the width: no note.
  r = Run("render VideoWipe" + clips + " --set duration=" + std::string(60, '0') + "1.5");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  const std::string huge(100000, 'x');
  for (const std::string& args : {"render FadeIn '" + Path("red.mkv") + "' -o '" + Path("l.mkv") + "' --set duration=" + huge,
                                  "render FadeIn '" + Path("red.mkv") + "' -o '" + Path("l.mkv") + "' --set " + huge + "=1",
                                  "render " + huge + " '" + Path("red.mkv") + "' -o '" + Path("l.mkv") + "'"}) {
    r = Run(args);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(Lines(r.err), 1) << r.err.substr(0, 300);
    EXPECT_LT(r.err.size(), 600u) << r.err.substr(0, 300);
  }
}

// However frame fails, nothing of its outputs is left beside them.
TEST_F(RenderMedia, AFailedFrameLeavesNoTemporaryFile) {
  MakeHuge();
  std::string error;
  ASSERT_TRUE(WriteWav(Path("tone44b.wav"), std::vector<std::int16_t>(8820, 100), {44100, 2}, &error)) << error;
  const std::string common = " --time 0.5 -o '" + Path("t.png") + "' --audio-out '" + Path("t.wav") + "' -y";
  for (const std::string& args :
       {"CrossFade --a '" + Path("red.mkv") + "' --b '" + Path("red.mkv") + "' --audio-a '" + Path("tone.wav") +
            "' --audio-b '" + Path("tone44b.wav") + "'" + common,
        "FadeIn --a '" + Path("red.mkv") + "' --audio-a '" + Path("garbage.mp4") + "'" + common,
        "FadeIn --a '" + Path("huge.mkv") + "' --audio-a '" + Path("tone.wav") + "' --max-memory 1G" + common,
        "CrossFade --a '" + Path("red.mkv") + "' --b '" + Path("garbage.mp4") + "' --audio-a '" + Path("tone.wav") +
            "' --audio-b '" + Path("tone.wav") + "'" + common}) {
    SCOPED_TRACE(args.substr(0, 120));
    const Result r = RunFrame(args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(NoLeftovers());
    EXPECT_FALSE(fs::exists(Path("t.png")));
    EXPECT_FALSE(fs::exists(Path("t.wav")));
  }
}

}  // namespace
}  // namespace dravik::render
