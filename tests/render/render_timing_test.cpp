// dravik-render and time: clips of a varying rate or with dropped frames
// play at their nominal rate (or --fps) with each output frame showing the
// input frame on screen at its time and the sound in step; a one-frame
// video is one frame, and only picture files are stills.
#include "cli_fixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstring>

namespace dravik::render {
namespace {

// Source clips: frame n of a constant-rate source is grey 3n, and a
// selection of those frames is kept at their own timestamps. The sound is
// silent for one second, then a constant level, so a shift shows.
struct Source {
  const char* name;
  Rational rate;  // of the source before frames were left out
  int count;      // source frames
  const char* select;
  bool (*kept)(int n);
};

// 30 fps for a second, 10 fps for a second, 30 fps for half a second.
bool VaryingKept(int n) { return n < 30 || n >= 60 || n % 3 == 0; }
// 29.97 fps with four frames dropped, as a phone does under load.
bool DroppedKept(int n) { return n != 10 && n != 11 && n != 40 && n != 62; }

const Source kVarying{"varying", {30, 1}, 75, "lt(n\\,30)+gte(n\\,60)+not(mod(n\\,3))", VaryingKept};
const Source kDropped{"dropped", {30000, 1001}, 75, "not(eq(n\\,10)+eq(n\\,11)+eq(n\\,40)+eq(n\\,62))",
                      DroppedKept};

int Ffmpeg(const std::string& args) {
  return std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y " + args).c_str());
}

// The interleaved 16-bit samples of a clip's PCM sound, as stored.
std::vector<std::int16_t> StoredPcm(const std::string& path, int* channels) {
  std::vector<std::int16_t> samples;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return samples;
  const int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (a >= 0 && fmt->streams[a]->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE) {
    *channels = fmt->streams[a]->codecpar->ch_layout.nb_channels;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
      if (pkt->stream_index == a) {
        const std::size_t at = samples.size();
        samples.resize(at + static_cast<std::size_t>(pkt->size) / 2);
        std::memcpy(samples.data() + at, pkt->data, static_cast<std::size_t>(pkt->size) / 2 * 2);
      }
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  avformat_close_input(&fmt);
  return samples;
}

class RenderTiming : public RenderCliFixture {
 protected:
  static void SetUpTestSuite() {
    RenderCliFixture::SetUpTestSuite();
    const std::string sound = " -f lavfi -i \"aevalsrc='if(gte(t\\,1)\\,0.25\\,0)':s=48000:d=2.5\"";
    // Lossless both ways, so each grey level survives to the byte.
    const std::pair<const char*, const char*> containers[] = {
        {".mkv", " -c:v ffv1 -pix_fmt bgr0 -c:a pcm_s16le"},
        {".mp4", " -c:v libx264rgb -qp 0 -pix_fmt bgr24 -c:a aac"},
    };
    for (const Source* s : {&kVarying, &kDropped}) {
      for (const auto& [ext, codecs] : containers) {
        const std::string video = "color=black:s=32x24:r=" + std::to_string(s->rate.num) + "/" +
                                  std::to_string(s->rate.den) + ":d=2.5,format=rgb24,geq=r='N*3':g='N*3':b='N*3'," +
                                  "select='" + s->select + "'";
        ASSERT_EQ(Ffmpeg("-f lavfi -i \"" + video + "\"" + sound + " -fps_mode passthrough -ac 2" + codecs + " '" +
                         Path(std::string(s->name) + ext) + "'"),
                  0);
      }
    }
    // One frame of video, and pictures.
    const std::string grey = "-f lavfi -i color=c=0x505050:s=32x24:r=30 -frames:v 1 ";
    ASSERT_EQ(Ffmpeg(grey + "-c:v libx264 -pix_fmt yuv444p '" + Path("one.mp4") + "'"), 0);
    ASSERT_EQ(Ffmpeg(grey + "-c:v ffv1 '" + Path("one.mkv") + "'"), 0);
    ASSERT_EQ(Ffmpeg(grey + "'" + Path("picture.jpg") + "'"), 0);
    ASSERT_EQ(Ffmpeg(grey + "'" + Path("picture.png") + "'"), 0);
  }

  // Renders `args` losslessly into a new `out`, decoded; its rate must be `rate`.
  static Decoded Render(const std::string& args, const std::string& out, Rational rate) {
    fs::remove(Path(out));
    const Result r = Run("render " + args + " --codec ffv1 -o " + Path(out));
    EXPECT_EQ(r.status, 0) << r.err;
    if (r.status != 0) return {};
    Decoded d = Decode(out);
    EXPECT_EQ(d.info.fps.num, rate.num);
    EXPECT_EQ(d.info.fps.den, rate.den);
    return d;
  }
};

// The source frame on screen at output frame k of a render at `rate`: the
// latest kept frame whose time is at or before the output frame's.
int ShownAt(const Source& s, std::int64_t k, Rational rate) {
  int shown = -1;
  for (int n = 0; n < s.count; ++n) {
    const std::int64_t lhs = static_cast<std::int64_t>(n) * s.rate.den * rate.num;
    const std::int64_t rhs = k * rate.den * s.rate.num;
    if (s.kept(n) && lhs <= rhs) shown = n;
  }
  return shown;
}

TEST_F(RenderTiming, ClipsPlayAtTheirNominalRateWithTheFrameOnScreenAtEachTime) {
  struct Case {
    const Source* source;
    const char* ext;
    const char* options;
    Rational rate;
    std::size_t frames;
  };
  // The varying clip lasts 2.5 s, the dropped one 75 frames of 29.97 fps
  // (2.5025 s); their averages are 22 and 28.37 fps.
  const Case cases[] = {
      {&kVarying, ".mkv", "", {30, 1}, 75},
      {&kVarying, ".mp4", "", {30, 1}, 75},
      {&kVarying, ".mkv", " --fps 24", {24, 1}, 60},
      {&kVarying, ".mkv", " --fps 29.97", {30000, 1001}, 75},
      {&kVarying, ".mp4", " --fps 60", {60, 1}, 150},
      {&kDropped, ".mkv", "", {30000, 1001}, 75},
      {&kDropped, ".mp4", "", {30000, 1001}, 75},
      {&kDropped, ".mp4", " --fps 25", {25, 1}, 63},
      {&kDropped, ".mkv", " --fps 30000/1001", {30000, 1001}, 75},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string clip = std::string(c.source->name) + c.ext;
    SCOPED_TRACE(clip + c.options);
    const std::string out = "timing" + std::to_string(i++) + ".mkv";
    const Decoded d = Render("FadeOut " + Path(clip) + " --set duration=0.1" + c.options, out, c.rate);
    ASSERT_EQ(d.frames.size(), c.frames);
    // Frames before the fade's span are the input as it is.
    const std::size_t span = static_cast<std::size_t>(std::llround(0.1 * c.rate.Value()));
    for (std::size_t k = 0; k + span < d.frames.size(); ++k)
      ASSERT_EQ(d.frames[k][0], 3 * ShownAt(*c.source, static_cast<std::int64_t>(k), c.rate)) << "frame " << k;

    // The sound lasts as long as the picture and its step stays at 1 s.
    int channels = 0;
    const std::vector<std::int16_t> pcm = StoredPcm(Path(out), &channels);
    ASSERT_EQ(channels, 2);
    EXPECT_EQ(static_cast<std::int64_t>(pcm.size()) / 2,
              SamplesBefore(static_cast<std::int64_t>(c.frames), 48000, c.rate));
    std::size_t step = 0;
    while (step < pcm.size() / 2 && std::abs(pcm[2 * step]) < 4000) ++step;
    EXPECT_NEAR(static_cast<double>(step), 48000, 48);
  }
}

TEST_F(RenderTiming, OneFrameOfVideoIsOneFrameAndOnlyPicturesAreStills) {
  struct Case {
    const char* name;
    bool still;
  };
  for (const Case c : {Case{"one.mp4", false}, Case{"one.mkv", false}, Case{"picture.jpg", true},
                       Case{"picture.png", true}}) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto clip = ClipReader::Open(Path(c.name), &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->Info().still, c.still);
    EXPECT_EQ(clip->Info().frames, 1);
    EXPECT_EQ(clip->FramesAt({30, 1}, 5), c.still ? 150 : 1);
    EXPECT_EQ(clip->FramesAt({25, 1}, 2), c.still ? 50 : 1);
  }
  // A one-frame clip is too short for any span, as A or as B.
  for (const std::string& args : {"FadeIn " + Path("one.mp4"), "CrossFade " + Path("varying.mkv") + " " + Path("one.mkv")}) {
    SCOPED_TRACE(args);
    fs::remove(Path("one-out.mkv"));
    const Result r = Run("render " + args + " --codec ffv1 -o " + Path("one-out.mkv"));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("shorter than the effect's span"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("one-out.mkv")));
  }
}

TEST_F(RenderTiming, StillsTakeTheRateOfTheVideoOrOfFps) {
  struct Case {
    const char* effect;
    const char* a;
    const char* b;  // "" for a one-clip effect
    const char* options;
    Rational rate;
    std::size_t frames;
  };
  // A still lasts 5 s at the render's rate; the cross fade's 2 s span
  // overlaps the clips.
  const Case cases[] = {
      {"FadeOut", "picture.jpg", "", "", {30, 1}, 150},
      {"FadeOut", "picture.jpg", "", " --fps 25", {25, 1}, 125},
      {"CrossFade", "picture.jpg", "picture.png", " --fps 24", {24, 1}, 120 - 48 + 120},
      // B's rate, as the still has none of its own.
      {"CrossFade", "picture.png", "dropped.mp4", "", {30000, 1001}, 150 - 60 + 75},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.effect) + " " + c.a + " " + c.b + c.options);
    const std::string b = *c.b ? " " + Path(c.b) : "";
    const Decoded d = Render(std::string(c.effect) + " " + Path(c.a) + b + c.options,
                             "still" + std::to_string(i++) + ".mkv", c.rate);
    EXPECT_EQ(d.frames.size(), c.frames);
  }
}

TEST_F(RenderTiming, FpsTakesWholeFractionalAndDecimalRatesOnly) {
  for (const char* bad : {"0", "-25", "abc", "30/0", "0/1", "25fps", "2000", "0x19", "2.5e3", "1e-400"}) {
    SCOPED_TRACE(bad);
    fs::remove(Path("fps-bad.mkv"));
    const Result r = Run("render FadeOut " + Path("varying.mkv") + " --fps " + bad + " -o " + Path("fps-bad.mkv"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--fps takes a frame rate"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("fps-bad.mkv")));
  }
}

// What a typed rate and a stream's rates come to.
TEST(FrameRates, TypedAndStreamRatesBecomeStandardRates) {
  const std::pair<const char*, Rational> typed[] = {
      {"25", {25, 1}},          {"30000/1001", {30000, 1001}}, {"29.97", {30000, 1001}},
      {"23.976", {24000, 1001}}, {"59.94", {60000, 1001}},     {"12.5", {25, 2}},
      {"50/2", {25, 1}},         {"29.970", {30000, 1001}},    {"29.9", {299, 10}},
      // Every decimal form the host reads elsewhere, exactly as typed.
      {"29.", {29, 1}},          {".5", {1, 2}},               {"2.997e1", {30000, 1001}},
      {"+25", {25, 1}},
  };
  for (const auto& [text, want] : typed) {
    SCOPED_TRACE(text);
    Rational got{0, 0};
    ASSERT_TRUE(ParseRate(text, &got));
    EXPECT_EQ(got.num, want.num);
    EXPECT_EQ(got.den, want.den);
  }

  struct Case {
    const char* name;
    Rational base, average, want;
  };
  const Case cases[] = {
      {"varying rate", {30, 1}, {175, 12}, {30, 1}},
      {"dropped frames", {30000, 1001}, {292, 10}, {30000, 1001}},
      {"base rate measured from rounded timestamps", {2997, 100}, {2997, 100}, {30000, 1001}},
      {"base rate of the time base", {1000, 1}, {24000, 1001}, {24000, 1001}},
      {"base rate below the average", {10, 1}, {25, 1}, {25, 1}},
      {"average near a standard rate", {0, 1}, {5994, 100}, {60000, 1001}},
      {"neither rate", {0, 0}, {0, 0}, {25, 1}},
      {"a rate of its own", {15, 2}, {15, 2}, {15, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rational got = NominalRate(c.base, c.average);
    EXPECT_EQ(got.num, c.want.num);
    EXPECT_EQ(got.den, c.want.den);
  }
}

}  // namespace
}  // namespace dravik::render
