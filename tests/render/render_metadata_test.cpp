// What an output keeps of clip A, as the ffmpeg CLI does of its first
// input: the container's tags and chapters, each kept stream's language and
// title, and its chroma layout where the encoder takes it.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <cctype>
#include <map>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

// Renders clips through the command line and reads the outputs back with libavformat to see which
// tags, chapters and pixel format came through. The suite setup makes one richly tagged clip and
// three clips that differ only in chroma layout, and the tests share them as inputs. A test calls
// Run, checks its status, then passes the output's name to Probe, which flattens the container
// into plain maps and strings for comparison. Probe has to come after a successful run, as it
// opens the finished file.
class RenderMetadata : public RenderCliFixture {
 protected:
  // This hides the base class's function of the same name, and gtest calls only this one, so the
  // base setup has to be called by hand, before anything here uses Path.
  static void SetUpTestSuite() {
    RenderCliFixture::SetUpTestSuite();
    // A with tags, two chapters, a language and a title on each stream.
    const std::string chapters = Path("chapters.txt");
    std::ofstream(chapters) << ";FFMETADATA1\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Opening\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=3000\ntitle=Middle\n";
    // Inputs count from 0: picture, tone, then the chapters file, so both `2`s take metadata and
    // chapters from that text file.
    Ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=30:duration=3 -f lavfi -i sine=duration=3 -i '" +
           chapters + "' -map 0 -map 1 -map_metadata 2 -map_chapters 2 -c:v ffv1 -c:a pcm_s16le"
           " -metadata title='A Title' -metadata creation_time=2024-05-06T07:08:09.000000Z"
           " -metadata comment='from A' -metadata:s:v:0 language=fra -metadata:s:v:0 title=Picture"
           " -metadata:s:a:0 language=deu -metadata:s:a:0 title=Sound '" + Path("tagged.mkv") + "'");
    for (const char* pf : {"yuv444p", "yuv422p", "yuv420p"})
      Ffmpeg("-f lavfi -i testsrc2=size=64x48:rate=30:duration=3 -pix_fmt " + std::string(pf) +
             " -c:v libx264 -preset ultrafast -qp 0 '" + Path(std::string("layout-") + pf + ".mkv") + "'");
  }
  // ASSERT_EQ returns from this helper alone, so after a failed command the setup still goes on to
  // the next one.
  static void Ffmpeg(const std::string& args) {
    const std::string cmd = "ffmpeg -nostdin -v error -y " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  struct Probed {
    std::map<std::string, std::string> global, video, audio;
    std::vector<std::pair<double, std::string>> chapters;  // start, title
    std::string pixelFormat;
  };
  // A file that does not open is a test failure and gives an empty Probed. EXPECT is used because
  // gtest's ASSERT macros need a function returning void. If there are several streams of one
  // type, the last one's tags stay.
  static Probed Probe(const std::string& name) {
    Probed p;
    AVFormatContext* fmt = nullptr;
    EXPECT_EQ(avformat_open_input(&fmt, Path(name).c_str(), nullptr, nullptr), 0) << name;
    if (!fmt) return p;
    // Reads some packets to fill in codec parameters the header may not state; the pixel format
    // below relies on it.
    avformat_find_stream_info(fmt, nullptr);
    auto tags = [](const AVDictionary* d) {
      std::map<std::string, std::string> m;
      // Serves as the cursor: null starts the walk, each found entry is passed back to resume
      // after it, and null again ends it.
      const AVDictionaryEntry* e = nullptr;
      // Keys in lower case: Matroska spells them in capitals.
      while ((e = av_dict_get(d, "", e, AV_DICT_IGNORE_SUFFIX))) {
        std::string key = e->key;
        // std::tolower is undefined for negative values, which a plain char may hold for bytes
        // outside ASCII, hence the inner cast.
        for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        m[key] = e->value;
      }
      return m;
    };
    p.global = tags(fmt->metadata);
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
      const AVStream* st = fmt->streams[i];
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        p.video = tags(st->metadata);
        p.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(st->codecpar->format));
      }
      if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) p.audio = tags(st->metadata);
    }
    for (unsigned i = 0; i < fmt->nb_chapters; ++i) {
      const AVChapter* c = fmt->chapters[i];
      const AVDictionaryEntry* t = av_dict_get(c->metadata, "title", nullptr, 0);
      // Chapter starts are ticks of the chapter's own time base: 1000 ticks of 1/1000 make 1.0 s.
      // A chapter without a title gets an empty one.
      p.chapters.emplace_back(static_cast<double>(c->start) * av_q2d(c->time_base), t ? t->value : "");
    }
    // Frees the dictionaries too; the result stays valid because it holds std::string copies.
    avformat_close_input(&fmt);
    return p;
  }
};

TEST_F(RenderMetadata, AsTagsChaptersAndStreamLanguagesAreKept) {
  for (const char* out : {"kept.mkv", "kept.mp4"}) {
    SCOPED_TRACE(out);
    const Result r = Run("render CrossFade " + Path("tagged.mkv") + " " + Path("blue.mkv") +
                         " --set duration=1 -o " + Path(out));
    ASSERT_EQ(r.status, 0) << r.err;
    const Probed p = Probe(out);
    // Looking with count first turns a missing tag into a failed comparison, where at alone would
    // throw.
    EXPECT_EQ(p.global.count("title") ? p.global.at("title") : "", "A Title");
    EXPECT_EQ(p.global.count("comment") ? p.global.at("comment") : "", "from A");
    // The first 19 characters run to the whole seconds, so a container may write the fraction and
    // zone its own way.
    EXPECT_EQ(p.global.count("creation_time") ? p.global.at("creation_time").substr(0, 19) : "",
              "2024-05-06T07:08:09");
    EXPECT_EQ(p.video.count("language") ? p.video.at("language") : "", "fra");
    EXPECT_EQ(p.audio.count("language") ? p.audio.at("language") : "", "deu");
    // Fatal, because the lines below index both chapters.
    ASSERT_EQ(p.chapters.size(), 2u);
    EXPECT_EQ(p.chapters[0].second, "Opening");
    // Allows 2 ms for rounding to the container's time base.
    EXPECT_NEAR(p.chapters[1].first, 1.0, 0.002);
    EXPECT_EQ(p.chapters[1].second, "Middle");
  }
  // The stream titles, where the container keeps them (Matroska does).
  const Probed mkv = Probe("kept.mkv");
  EXPECT_EQ(mkv.video.count("title") ? mkv.video.at("title") : "", "Picture");
  EXPECT_EQ(mkv.audio.count("title") ? mkv.audio.at("title") : "", "Sound");
}

TEST_F(RenderMetadata, MetadataOptionSetsAndRemovesATag) {
  // Covers three cases: title replaces A's value, comment with nothing after the equals sign drops
  // A's tag, and artist adds one A lacks.
  const Result r = Run("render FadeOut " + Path("tagged.mkv") + " -o " + Path("retagged.mkv") +
                       " --metadata title=Mine --metadata comment= --metadata 'artist=Some One'");
  ASSERT_EQ(r.status, 0) << r.err;
  const Probed p = Probe("retagged.mkv");
  EXPECT_EQ(p.global.count("title") ? p.global.at("title") : "", "Mine");
  EXPECT_EQ(p.global.count("comment"), 0u);
  EXPECT_EQ(p.global.count("artist") ? p.global.at("artist") : "", "Some One");
  for (const char* bad : {"--metadata title", "--metadata =x"}) {
    // The first run already wrote retagged.mkv, so -y keeps its existence from being the reason
    // for the refusal.
    const Result b = Run("render FadeOut " + Path("tagged.mkv") + " -y -o " + Path("retagged.mkv") + " " + bad);
    EXPECT_EQ(b.status, 2) << bad;
    EXPECT_NE(b.err.find("--metadata takes KEY=VALUE"), std::string::npos) << b.err;
  }
}

TEST_F(RenderMetadata, TheChromaLayoutOfAIsKeptWhereTheEncoderTakesIt) {
  const struct {
    const char* input;
    const char* options;
    const char* out;
    const char* pixelFormat;
    const char* warning;  // "" for none
  } cases[] = {
      {"layout-yuv444p.mkv", "", "l444.mp4", "yuv444p", ""},
      {"layout-yuv422p.mkv", "", "l422.mkv", "yuv422p", ""},
      {"layout-yuv420p.mkv", "", "l420.mp4", "yuv420p", ""},
      // VP8 stores 4:2:0 alone: said, and written so.
      {"layout-yuv444p.mkv", " --vcodec libvpx", "l444.webm", "yuv420p", "cannot store 4:4:4"},
      // Chosen by name, whatever A has.
      {"layout-yuv444p.mkv", " --pix-fmt yuv420p", "chosen420.mp4", "yuv420p", ""},
      {"layout-yuv420p.mkv", " --pix-fmt yuv444p", "chosen444.mp4", "yuv444p", ""},
      // RGB pictures take the encoder's usual layout.
      {"red.mkv", "", "rgbish.mp4", "yuv420p", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const Result r = Run(std::string("render FadeIn ") + Path(c.input) + c.options + " -o " + Path(c.out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Probe(c.out).pixelFormat, c.pixelFormat);
    if (*c.warning) {
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
    } else {
      // Looks only for the word, so other output on standard error would not fail the case.
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    }
  }
  const Result bad = Run("render FadeIn " + Path("layout-yuv420p.mkv") + " --pix-fmt nonsense -o " +
                         Path("bad.mp4"));
  // An unsupported layout name ends with status 1, unlike the malformed --metadata above, which is
  // a usage error with status 2.
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("--pix-fmt nonsense: the libx264 encoder does not take it"), std::string::npos)
      << bad.err;
  EXPECT_FALSE(fs::exists(Path("bad.mp4")));
}

}  // namespace
}  // namespace dravik::render
