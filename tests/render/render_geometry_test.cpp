// dravik-render's picture geometry: clips shown as their display matrix
// asks, pixel aspect kept through to the output, and a B of another shape
// fitted into A's frame.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <random>

#include "cli_fixture.h"
#include "media/media_ffmpeg.h"

namespace dravik::render {
namespace {

enum class Colour { Black, Red, Blue, White, Other };

const char* Name(Colour c) {
  switch (c) {
    case Colour::Black: return "black";
    case Colour::Red: return "red";
    case Colour::Blue: return "blue";
    case Colour::White: return "white";
    default: return "something else";
  }
}

class RenderGeometry : public RenderCliFixture {
 protected:
  static void SetUpTestSuite() {
    RenderCliFixture::SetUpTestSuite();
    // A red quarter in the top left of a blue picture: where it lands tells
    // each of the eight turns and mirrors apart.
    const std::string quarter =
        "color=c=0x1040E0:s=64x32:r=30:d=3,drawbox=x=0:y=0:w=32:h=16:color=0xE02010:t=fill";
    for (const char* format : {"bgr0", "yuv420p", "yuv422p"}) {
      // Tagged BT.709 so that a turned 4:2:0 frame can go to the encoder as it is.
      Ffmpeg("-f lavfi -i '" + quarter + "' -pix_fmt " + format +
             " -colorspace bt709 -color_primaries bt709 -color_trc bt709 -c:v ffv1 '" + Path(std::string("quarter-") + format + ".mkv") + "'");
    }
    MakeClip("wide-red.mkv", "color=c=0xC02010", "", 64, 36, {30, 1}, 90);
    // Blue with white bands: over the top and bottom quarters of the tall
    // one, the left and right quarters of the wide one.
    MakeClip("tall-banded.mkv",
             "color=c=0x1040E0:s=36x64,drawbox=x=0:y=0:w=36:h=16:color=white:t=fill,"
             "drawbox=x=0:y=48:w=36:h=16:color=white:t=fill",
             "", 36, 64, {30, 1}, 90);
    MakeClip("wide-banded.mkv",
             "color=c=0x1040E0:s=64x36,drawbox=x=0:y=0:w=16:h=36:color=white:t=fill,"
             "drawbox=x=48:y=0:w=16:h=36:color=white:t=fill",
             "", 64, 36, {30, 1}, 90);
    MakeClip("wide-blue.mkv", "color=c=0x1040E0", "", 64, 36, {30, 1}, 90);
    // 64 x 48 pixels of 4:3 show as 16:9, as 720 x 576 at 64:45 do.
    Ffmpeg("-f lavfi -i color=c=0xC02010:s=64x48:r=30:d=3 -vf setsar=4/3 -pix_fmt bgr0 -c:v ffv1 '" +
           Path("anamorphic-red.mkv") + "'");
    Ffmpeg("-f lavfi -i color=c=0xC02010:s=720x576:r=30:d=2.2 -vf setsar=64/45 -c:v ffv1 '" +
           Path("pal-wide.mkv") + "'");
    std::int32_t quarterTurn[9];
    av_display_rotation_set(quarterTurn, 90);
    Retag(Path("wide-red.mkv"), Path("tall-red.mov"), quarterTurn);
    Retag(Path("pal-wide.mkv"), Path("pal-wide-turned.mov"), quarterTurn);
    BgrImage tall;
    tall.width = 36;
    tall.height = 64;
    tall.bytes.resize(3 * 36 * 64);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 36; ++x) {
        const bool band = y < 16 || y >= 48;
        std::uint8_t* p = tall.Pixel(x, 63 - y);  // rows run bottom-up
        p[0] = band ? 255 : 0xE0;
        p[1] = band ? 255 : 0x40;
        p[2] = band ? 255 : 0x10;
      }
    }
    std::string error;
    ASSERT_TRUE(WriteImage(Path("tall-banded.png"), "tall-banded.png", tall, &error)) << error;
  }

  static void Ffmpeg(const std::string& args) {
    const std::string cmd = "ffmpeg -nostdin -v error -y " + args;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  // Copies a clip's video into a QuickTime file whose track carries
  // `matrix`, as a phone's camera writes it.
  static void Retag(const std::string& from, const std::string& to, const std::int32_t matrix[9]) {
    AVFormatContext* in = nullptr;
    ASSERT_EQ(avformat_open_input(&in, from.c_str(), nullptr, nullptr), 0) << from;
    ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
    AVFormatContext* out = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "mov", to.c_str()), 0);
    AVStream* st = avformat_new_stream(out, nullptr);
    ASSERT_GE(avcodec_parameters_copy(st->codecpar, in->streams[0]->codecpar), 0);
    st->codecpar->codec_tag = 0;
    st->codecpar->sample_aspect_ratio = st->sample_aspect_ratio =
        av_guess_sample_aspect_ratio(in, in->streams[0], nullptr);
    st->time_base = in->streams[0]->time_base;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
    AVPacketSideData* sd = av_packet_side_data_new(&st->codecpar->coded_side_data,
                                                   &st->codecpar->nb_coded_side_data,
                                                   AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t), 0);
    ASSERT_TRUE(sd);
    std::memcpy(sd->data, matrix, 9 * sizeof(std::int32_t));
#else
    std::uint8_t* sd = av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t));
    ASSERT_TRUE(sd);
    std::memcpy(sd, matrix, 9 * sizeof(std::int32_t));
#endif
    ASSERT_GE(avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(in, pkt) >= 0) {
      if (pkt->stream_index == 0) {
        av_packet_rescale_ts(pkt, in->streams[0]->time_base, st->time_base);
        pkt->pos = -1;
        EXPECT_GE(av_interleaved_write_frame(out, pkt), 0);
      }
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    EXPECT_GE(av_write_trailer(out), 0);
    avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
  }

  static ClipInfo InfoOf(const std::string& name) {
    std::string error;
    auto clip = ClipReader::Open(Path(name), &error);
    EXPECT_TRUE(clip) << error;
    return clip ? clip->Info() : ClipInfo{};
  }

  // The colour at shown pixel (x, y) of a decoded frame.
  static Colour At(const Decoded& d, std::size_t frame, int x, int y) {
    const std::uint8_t* p = &d.frames.at(frame)[3 * (static_cast<std::size_t>(d.info.height - 1 - y) * d.info.width + x)];
    const int b = p[0], g = p[1], r = p[2];
    if (r < 40 && g < 40 && b < 40) return Colour::Black;
    if (r > 200 && g > 200 && b > 200) return Colour::White;
    if (r > 150 && b < 90) return Colour::Red;
    if (b > 150 && r < 90) return Colour::Blue;
    return Colour::Other;
  }
};

// Every turn and mirror, on formats of 1 to 6 bytes an element, in sizes
// that leave part blocks and part tiles, against the per-element rule: shown
// (x, y) is stored (y, x) when transposed, counted from the far side when flipped.
TEST(FrameTurner, MovesEveryElementWhereTheRuleSays) {
  const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10, AV_PIX_FMT_NV12,
                                   AV_PIX_FMT_BGR0,    AV_PIX_FMT_RGB24,     AV_PIX_FMT_RGB48,
                                   AV_PIX_FMT_YUVA444P16, AV_PIX_FMT_GRAY8};
  const std::pair<int, int> sizes[] = {{37, 23}, {70, 130}, {8, 8}};
  std::mt19937 random(7);
  for (AVPixelFormat format : formats) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    for (const auto& [w, h] : sizes) {
      FramePtr src = AllocFrame();
      src->format = format;
      src->width = w;
      src->height = h;
      src->sample_aspect_ratio = AVRational{4, 3};
      src->pts = 1234;
      ASSERT_GE(av_frame_get_buffer(src.get(), 0), 0);
      for (int p = 0; p < 4 && src->buf[p]; ++p)
        for (std::size_t i = 0; i < src->buf[p]->size; ++i) src->buf[p]->data[i] = static_cast<std::uint8_t>(random());
      for (int turn = 0; turn < 8; ++turn) {
        const Orientation o{(turn & 4) != 0, (turn & 1) != 0, (turn & 2) != 0};
        if (o.Upright()) continue;
        SCOPED_TRACE(std::string(d->name) + " " + std::to_string(w) + "x" + std::to_string(h) + " turn " +
                     std::to_string(turn));
        FramePtr f(av_frame_clone(src.get()));
        FrameTurner turner(o);
        std::string error;
        ASSERT_TRUE(turner.Apply(&f, &error)) << error;
        ASSERT_EQ(f->format, format);
        EXPECT_EQ(f->width, o.transpose ? h : w);
        EXPECT_EQ(f->height, o.transpose ? w : h);
        EXPECT_EQ(f->sample_aspect_ratio.num, o.transpose ? 3 : 4);
        EXPECT_EQ(f->pts, 1234);
        int bad = 0;
        for (int p = 0; p < av_pix_fmt_count_planes(format); ++p) {
          int e = 0;
          for (int c = 0; c < d->nb_components; ++c)
            if (d->comp[c].plane == p) e = d->comp[c].step;
          const bool chroma = p == 1 || p == 2;
          const int pw = chroma ? -((-w) >> d->log2_chroma_w) : w;
          const int ph = chroma ? -((-h) >> d->log2_chroma_h) : h;
          const int ow = o.transpose ? ph : pw, oh = o.transpose ? pw : ph;
          for (int y = 0; y < oh; ++y) {
            for (int x = 0; x < ow; ++x) {
              int sx = o.transpose ? y : x, sy = o.transpose ? x : y;
              if (o.flipX) sx = pw - 1 - sx;
              if (o.flipY) sy = ph - 1 - sy;
              if (std::memcmp(f->data[p] + y * f->linesize[p] + x * e,
                              src->data[p] + sy * src->linesize[p] + sx * e, e) != 0 && bad++ < 3)
                ADD_FAILURE() << "plane " << p << " element " << x << ", " << y;
            }
          }
        }
        EXPECT_EQ(bad, 0);
      }
    }
  }
}

// Padding into any encoder's format: the picture where the framing puts
// it, black (in that format's coding) around it, also through the host's
// layout for formats whose planes cannot take a rectangle.
TEST(FrameConverter, PadsIntoEveryFrameFormat) {
  FramePtr blue = AllocFrame();
  blue->format = AV_PIX_FMT_YUV420P;
  blue->width = 36;
  blue->height = 64;
  ASSERT_GE(av_frame_get_buffer(blue.get(), 0), 0);
  for (int y = 0; y < 64; ++y) std::memset(blue->data[0] + y * blue->linesize[0], 41, 36);
  for (int y = 0; y < 32; ++y) {
    std::memset(blue->data[1] + y * blue->linesize[1], 240, 18);
    std::memset(blue->data[2] + y * blue->linesize[2], 110, 18);
  }
  const Framing framing = FitPicture(36, 64, {1, 1}, 64, 36, {1, 1}, FitMode::Pad);
  ASSERT_EQ(framing.into.x, 22);
  ASSERT_EQ(framing.into.width, 20);
  for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_BGR0,
                               AV_PIX_FMT_YUV422P10, AV_PIX_FMT_YUYV422}) {
    SCOPED_TRACE(av_get_pix_fmt_name(format));
    FramePtr out = AllocFrame();
    out->format = format;
    out->width = 64;
    out->height = 36;
    ASSERT_GE(av_frame_get_buffer(out.get(), 0), 0);
    // Whatever the frame held before must not show through the bars.
    for (int p = 0; p < 4 && out->buf[p]; ++p) std::memset(out->buf[p]->data, 0x9C, out->buf[p]->size);
    FrameConverter conv;
    conv.ToFrame(blue.get(), out.get(), framing);
    if (IsYuv(format)) out->colorspace = AVCOL_SPC_BT709;
    std::vector<std::uint8_t> bgr(3 * 64 * 36 + kBgrReadSlack);
    conv.ToBgr(out.get(), bgr.data(), 64, 36);
    for (int y : {1, 18, 34}) {
      for (int x : {0, 10, 20, 23, 32, 40, 43, 53, 63}) {
        const std::uint8_t* p = &bgr[3 * (static_cast<std::size_t>(35 - y) * 64 + x)];
        const bool picture = x >= 22 && x < 42;
        if (picture) {
          EXPECT_GT(p[0], 150) << x << ", " << y;
          EXPECT_LT(p[2], 90) << x << ", " << y;
        } else {
          EXPECT_LT(p[0] + p[1] + p[2], 30) << x << ", " << y;
        }
      }
    }
  }
}

TEST_F(RenderGeometry, ClipsAreShownAsTheirDisplayMatrixAsks) {
  // The turn clockwise and the mirrors after it, as a camera tags them, and
  // where the stored top-left quarter is then seen.
  enum Quarter { TopLeft, TopRight, BottomLeft, BottomRight };
  struct Case {
    int clockwise;
    bool mirrorX, mirrorY;
    Quarter red;
  };
  const Case turns[] = {
      {0, false, false, TopLeft},    {90, false, false, TopRight},  {180, false, false, BottomRight},
      {270, false, false, BottomLeft}, {0, true, false, TopRight},  {0, false, true, BottomLeft},
      {90, true, false, TopLeft},    {90, false, true, BottomRight},
  };
  // bgr0 goes to FFV1 as it is, 4:2:0 to H.264 as it is (its chroma turned
  // with it), and 4:2:2, which cannot be turned plane by plane, goes through 4:4:4.
  const std::pair<const char*, const char*> formats[] = {
      {"bgr0", "--codec ffv1 -o %.mkv"}, {"yuv420p", "-o %.mp4"}, {"yuv422p", "--codec ffv1 -o %.mkv"}};
  for (const auto& [format, output] : formats) {
    for (const Case& c : turns) {
      const std::string name = std::string(format) + "-" + std::to_string(c.clockwise) +
                               (c.mirrorX ? "x" : "") + (c.mirrorY ? "y" : "");
      SCOPED_TRACE(name);
      std::int32_t matrix[9];
      av_display_rotation_set(matrix, c.clockwise);
      av_display_matrix_flip(matrix, c.mirrorX, c.mirrorY);
      Retag(Path(std::string("quarter-") + format + ".mkv"), Path(name + ".mov"), matrix);
      std::string out = output;
      out.replace(out.find('%'), 1, Path("turned-" + name));
      const Result r = Run("render FadeIn " + Path(name + ".mov") + " " + out);
      ASSERT_EQ(r.status, 0) << r.err;
      const Decoded d = Decode(out.substr(out.rfind('/') + 1));
      const bool sideways = c.clockwise % 180 != 0;
      ASSERT_EQ(d.info.width, sideways ? 32 : 64);
      ASSERT_EQ(d.info.height, sideways ? 64 : 32);
      ASSERT_EQ(d.frames.size(), 90u);
      // The span's last frame (A in full, through the host's layout) and one
      // passed through to the encoder.
      for (std::size_t frame : {59u, 89u}) {
        SCOPED_TRACE(frame);
        const int w = d.info.width, h = d.info.height;
        const std::pair<int, int> centres[] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4},
                                               {3 * w / 4, 3 * h / 4}};
        for (int q = 0; q < 4; ++q) {
          const Colour want = q == c.red ? Colour::Red : Colour::Blue;
          EXPECT_EQ(At(d, frame, centres[q].first, centres[q].second), want)
              << "quarter " << q << " should be " << Name(want);
        }
      }
    }
  }
}

TEST_F(RenderGeometry, PixelAspectIsKeptAndWritten) {
  struct Case {
    const char* input;
    const char* output;
    int width, height;
    Rational sar;
  };
  const Case cases[] = {
      {"pal-wide.mkv", "--codec ffv1 -o %.mkv", 720, 576, {64, 45}},
      {"pal-wide.mkv", "-o %.mp4", 720, 576, {64, 45}},
      // Turned a quarter, its pixels are as much taller than wide.
      {"pal-wide-turned.mov", "--codec ffv1 -o %.mkv", 576, 720, {45, 64}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + c.output);
    const ClipInfo in = InfoOf(c.input);
    EXPECT_EQ(in.width, c.width);
    EXPECT_EQ(in.sar.num, c.sar.num);
    EXPECT_EQ(in.sar.den, c.sar.den);
    std::string out = c.output;
    const std::string name = "aspect" + std::to_string(n++);
    out.replace(out.find('%'), 1, Path(name));
    const Result r = Run("render FadeOut " + Path(c.input) + " " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    const ClipInfo info = InfoOf(name + out.substr(out.rfind('.')));
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.sar.num, c.sar.num);
    EXPECT_EQ(info.sar.den, c.sar.den);
  }
}

TEST_F(RenderGeometry, ClipBOfAnotherShapeIsFittedIntoTheFrame) {
  struct Probe {
    int x, y;
    Colour want;
  };
  struct Case {
    const char* a;
    const char* b;
    const char* fit;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      // Tall over wide: pillarbox (B 20 columns wide, from column 22).
      {"wide-red.mkv", "tall-banded.mkv", "",
       {{2, 18, Colour::Black}, {20, 18, Colour::Black}, {24, 18, Colour::Blue}, {32, 2, Colour::White},
        {40, 18, Colour::Blue}, {44, 18, Colour::Black}, {61, 18, Colour::Black}}},
      {"wide-red.mkv", "tall-banded.mkv", " --fit pad",
       {{2, 18, Colour::Black}, {32, 2, Colour::White}, {32, 18, Colour::Blue}, {61, 33, Colour::Black}}},
      // Its middle 20 rows fill the frame: no bar, no band.
      {"wide-red.mkv", "tall-banded.mkv", " --fit crop",
       {{2, 2, Colour::Blue}, {32, 18, Colour::Blue}, {61, 33, Colour::Blue}, {32, 1, Colour::Blue}}},
      {"wide-red.mkv", "tall-banded.mkv", " --fit stretch",
       {{2, 2, Colour::White}, {2, 18, Colour::Blue}, {61, 33, Colour::White}}},
      // A still is fitted as a clip is.
      {"wide-red.mkv", "tall-banded.png", "",
       {{2, 18, Colour::Black}, {32, 2, Colour::White}, {32, 18, Colour::Blue}, {61, 18, Colour::Black}}},
      // Wide into a frame turned tall: letterbox.
      {"tall-red.mov", "wide-banded.mkv", "",
       {{18, 2, Colour::Black}, {2, 32, Colour::White}, {18, 32, Colour::Blue}, {18, 61, Colour::Black}}},
      {"tall-red.mov", "wide-banded.mkv", " --fit crop",
       {{2, 2, Colour::Blue}, {33, 61, Colour::Blue}, {18, 32, Colour::Blue}}},
      // 16:9 of square pixels into 16:9 of wide ones: the same shape, no bars.
      {"anamorphic-red.mkv", "wide-blue.mkv", "",
       {{32, 1, Colour::Blue}, {32, 46, Colour::Blue}, {1, 24, Colour::Blue}, {62, 24, Colour::Blue}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b + c.fit);
    const std::string out = "fit" + std::to_string(n++) + ".mkv";
    const Result r = Run("render CrossFade " + Path(c.a) + " " + Path(c.b) + c.fit + " --codec ffv1 -o " + Path(out));
    ASSERT_EQ(r.status, 0) << r.err;
    const Decoded d = Decode(out);
    ASSERT_GE(d.frames.size(), 120u);
    // The span's last frame shows B in full through the host's layout; the
    // last one is B passed to the encoder.
    for (std::size_t frame : {std::size_t{89}, d.frames.size() - 1}) {
      SCOPED_TRACE(frame);
      for (const Probe& p : c.probes) {
        EXPECT_EQ(At(d, frame, p.x, p.y), p.want) << "at " << p.x << ", " << p.y << " want " << Name(p.want);
      }
    }
  }
}

// frame fits B into A's picture as render fits it into A's frame, so a
// preview shows what the render writes.
TEST_F(RenderGeometry, FrameFitsBAsRenderDoes) {
  BgrImage wide;
  wide.width = 64;
  wide.height = 36;
  wide.bytes.resize(3 * 64 * 36);
  for (std::size_t i = 0; i < wide.bytes.size(); i += 3) {
    wide.bytes[i] = 0x10;
    wide.bytes[i + 1] = 0x20;
    wide.bytes[i + 2] = 0xC0;
  }
  std::string error;
  ASSERT_TRUE(WriteImage(Path("wide-red.png"), "wide-red.png", wide, &error)) << error;
  struct Probe {
    int x, y;
    Colour want;
  };
  const struct {
    const char* fit;
    std::vector<Probe> probes;
  } cases[] = {
      {"", {{2, 18, Colour::Black}, {20, 18, Colour::Black}, {24, 18, Colour::Blue}, {32, 2, Colour::White},
            {40, 18, Colour::Blue}, {44, 18, Colour::Black}, {61, 18, Colour::Black}}},
      {" --fit crop", {{2, 2, Colour::Blue}, {32, 18, Colour::Blue}, {61, 33, Colour::Blue}, {32, 1, Colour::Blue}}},
      {" --fit stretch", {{2, 2, Colour::White}, {2, 18, Colour::Blue}, {61, 33, Colour::White}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fit);
    const std::string out = Path("frame-fit" + std::to_string(n++) + ".png");
    // At the span's end the cross fade shows B alone.
    const Result r = Run("frame CrossFade --a " + Path("wide-red.png") + " --b " + Path("tall-banded.png") +
                         c.fit + " --time 2 -o " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    BgrImage got;
    ASSERT_TRUE(ReadImage(out, &got, &error)) << error;
    Decoded d;
    d.info.width = got.width;
    d.info.height = got.height;
    d.frames.push_back(got.bytes);
    ASSERT_EQ(got.width, 64);
    ASSERT_EQ(got.height, 36);
    for (const Probe& p : c.probes)
      EXPECT_EQ(At(d, 0, p.x, p.y), p.want) << "at " << p.x << ", " << p.y << " want " << Name(p.want);
  }
}

TEST_F(RenderGeometry, UnknownFitIsRefused) {
  const Result r = Run("render CrossFade " + Path("wide-red.mkv") + " " + Path("tall-banded.mkv") +
                       " --fit squash -o " + Path("squash.mkv"));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("--fit takes pad, crop or stretch"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("squash.mkv")));
}

}  // namespace
}  // namespace dravik::render
