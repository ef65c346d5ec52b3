// dravik-render's output choices: encoders by name in containers named by
// the extension, their quality options, the sound's channel layout, the
// warning for what the 8-bit frames drop, and streaming to standard output.
#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cstdio>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

// What a written file holds, read with libavformat itself.
struct Probe {
  // FFmpeg's short names. They stay empty when the file has no such stream, so a missing stream
  // fails the caller's comparison.
  std::string format, video, audio;
  int width = 0, height = 0;
  std::int64_t videoPackets = 0;
  int channels = 0;
  std::uint64_t layout = 0;  // the channel mask, 0 when the file gives none
};

// Describes the first video and the first audio stream. It returns a value, so it cannot use
// ASSERT; if the file does not open, it records a failure and returns an empty Probe.
Probe ProbeFile(const std::string& path) {
  Probe p;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return p;
  }
  // Reads some packets ahead, which streams such as MPEG-TS need because their header does not
  // give the codec parameters.
  EXPECT_GE(avformat_find_stream_info(fmt, nullptr), 0);
  // One demuxer can serve several containers and then has a comma-separated name, as for mov and
  // mp4. Callers therefore search in it instead of comparing.
  p.format = fmt->iformat->name;
  int v = -1;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVCodecParameters* par = fmt->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && v < 0) {
      v = static_cast<int>(i);
      p.video = avcodec_get_name(par->codec_id);
      p.width = par->width;
      p.height = par->height;
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && p.audio.empty()) {
      p.audio = avcodec_get_name(par->codec_id);
      p.channels = par->ch_layout.nb_channels;
      // The mask is a member of a union and has meaning only in native order; for other orders
      // layout stays 0.
      if (par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) p.layout = par->ch_layout.u.mask;
    }
  }
  AVPacket* pkt = av_packet_alloc();
  // Reads to the end of the file, counting packets without decoding them. Each packet must be
  // unreferenced before the next read, or its data leaks.
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == v) ++p.videoPackets;
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return p;
}

// Returns the bytes unchanged, zeros included. A file that cannot be opened gives an empty string
// and no failure of its own.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class RenderEncoders : public RenderCliFixture {
 protected:
  // Hides the fixture's function of the same name, so that one has to be called by hand. It goes
  // first, as the clips made here go into the shared directory.
  static void SetUpTestSuite() {
    RenderCliFixture::SetUpTestSuite();
    // A busy picture, so that rate and quality show in the file's size.
    MakeClip("busy.mkv", "testsrc2,noise=alls=30:allf=t:all_seed=7", "sine=frequency=330:sample_rate=48000", 96, 64,
             {30, 1}, 90);
    // Odd in both directions, for the encoders whose 4:2:0 chroma needs even sizes.
    MakeClip("odd.mkv", "testsrc2", "sine=frequency=330:sample_rate=48000", 33, 25, {30, 1}, 90);
    // What the test sources cannot make. Each 5.1 channel holds its own
    // level, so a channel mixed into the wrong place shows.
    const std::string video = " -f lavfi -i color=c=0x806040:s=64x48:r=30:d=3 -c:v png -pix_fmt rgb24";
    Ffmpeg("-f lavfi -i aevalsrc=exprs=0.1|0.2|0.3|0.4|0.5|0.6:channel_layout=5.1:sample_rate=48000:d=3" + video +
           " -c:a pcm_s16le surround.mov");
    // Other levels and signs than the first clip, so a mix that takes a channel from the wrong
    // clip or place gives a different number.
    Ffmpeg("-f lavfi -i aevalsrc=exprs=-0.3|-0.1|0.05|0.2|0.35|-0.5:channel_layout=5.1:sample_rate=48000:d=3" +
           video + " -c:a pcm_s16le surround_b.mov");
    // Sources with something 8-bit BGR cannot hold: an alpha channel here, 10-bit samples in the
    // next.
    Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=30:d=3,format=argb -c:v qtrle alpha.mov");
    Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=30:d=3,format=yuv420p10le -c:v ffv1 deep.mkv");
    // The same for still pictures: alpha and 16-bit samples, then two that must not warn. The
    // 32-bit BMP has a fourth byte per pixel but no transparency.
    Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=30:d=1,format=rgba -frames:v 1 alpha.png");
    Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=30:d=1,format=rgb48be -frames:v 1 deep.png");
    Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=30:d=1,format=rgb24 -frames:v 1 plain.png");
    Ffmpeg("-f lavfi -i testsrc2=s=64x48:r=30:d=1,format=bgra -frames:v 1 plain32.bmp");
  }

  // Runs in the clip directory, so the arguments can use bare file names. A failed ASSERT leaves
  // only this function, and the set-up goes on to its next clip.
  static void Ffmpeg(const std::string& args) {
    // The quotes around Quoted() open the first word and close the last. They are needed because
    // the filter arguments contain | which the shell would take for a pipe.
    const std::string cmd = "cd '" + s_dir.string() + "' && ffmpeg -nostdin -v error -y '" + Quoted(args) + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // Splits on spaces into single-quoted words (no word here holds one).
  static std::string Quoted(const std::string& args) {
    std::string out;
    // A space becomes a closing and an opening quote: a b turns into a' 'b. Two spaces in a row
    // would make an empty argument, so words must be separated by exactly one.
    for (char c : args) out += c == ' ' ? std::string("' '") : std::string(1, c);
    return out;
  }

  // Runs dravik-render with its standard output into `stdoutFile`, with
  // progress shown, as a user piping it would.
  static Result RunPiped(const std::string& args, const std::string& stdoutFile) {
    const std::string errFile = Path("stderr.txt");
    // The two outputs go to separate files, so text that strays into the stream can be told from a
    // message. The registry file is set for this one command.
    const std::string cmd = "DRAVIK_REGISTRY='" + Path("registry.reg") + "' '" DRAVIK_RENDER_PATH "' " + args +
                            " 2>'" + errFile + "' >'" + stdoutFile + "'";
    const int raw = std::system(cmd.c_str());
    // system() returns a wait status, not an exit code. A process ended by a signal is reported as
    // 128 plus its number, as shells do, and so never looks like success.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), FileBytes(errFile)};
  }

  // A clip's sound in its own layout, all of it.
  static std::vector<std::int16_t> Sound(const std::string& name, ClipInfo* info) {
    std::string error;
    auto clip = ClipReader::Open(Path(name), &error);
    EXPECT_TRUE(clip) << error;
    if (!clip) return {};
    *info = clip->Info();
    // Asks for the clip's own rate and format, so that no resampling or remixing alters the
    // samples to be compared.
    clip->Configure(info->fps, info->audio);
    // Samples per channel for the clip's whole length: 90 frames at 30 fps and 48000 Hz give
    // 144000, and six channels make 864000 values.
    const std::int64_t samples = SamplesBefore(clip->FramesAt(info->fps, 5), info->audio.sampleRate, info->fps);
    std::vector<std::int16_t> audio(static_cast<std::size_t>(samples) * info->audio.channels);
    EXPECT_TRUE(clip->ReadAudio(audio.data(), samples, &error)) << error;
    return audio;
  }
};

TEST_F(RenderEncoders, EncodersByNameInContainersByExtension) {
  struct Case {
    std::string options, out, format, video, audio;
    // The defaults let most rows stop after the audio codec; rows with another source give its
    // name and size too.
    const char* clip = "busy.mkv";
    int width = 96, height = 64;
  };
  const Case cases[] = {
      // The container's own codecs when none is named.
      {"", "plain.mp4", "mp4", "h264", "aac"},
      {"", "plain.mov", "mov", "h264", "aac"},
      {"", "plain.mkv", "matroska", "h264", "aac"},
      {"", "plain.webm", "webm", "vp9", "opus"},
      {"", "plain.ts", "mpegts", "h264", "aac"},
      {"--codec ffv1", "lossless.mkv", "matroska", "ffv1", "pcm_s16le"},
      {"--codec ffv1", "lossless.nut", "nut", "ffv1", "pcm_s16le"},
      {"--codec h264", "h264.mkv", "matroska", "h264", "aac"},
      // Named encoders.
      {"--vcodec libx265", "hevc.mp4", "mp4", "hevc", "aac"},
      {"--vcodec libvpx-vp9 --acodec libopus", "vp9.mkv", "matroska", "vp9", "opus"},
      {"--vcodec libsvtav1", "av1.mp4", "mp4", "av1", "aac"},
      // AVI counts pictures: the sound's priming must not shift them.
      {"--vcodec mpeg4", "mpeg4.avi", "avi", "mpeg4", "aac"},
      {"--vcodec mpeg4 --acodec libmp3lame", "mp3.avi", "avi", "mpeg4", "mp3"},
      {"--vcodec prores_ks --acodec pcm_s16le", "prores.mov", "mov", "prores", "pcm_s16le"},
      {"--vcodec mpeg2video", "mpeg2.mxf", "mxf", "mpeg2video", "pcm_s16le"},
      {"--acodec flac", "flac.mkv", "matroska", "h264", "flac"},
      {"--vcodec libtheora", "theora.ogg", "ogg", "theora", "vorbis"},
      // Odd sizes, which 4:2:0 cannot take.
      {"", "odd.mp4", "mp4", "h264", "aac", "odd.mkv", 33, 25},
      {"--vcodec libvpx-vp9", "odd.webm", "webm", "vp9", "opus", "odd.mkv", 33, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + " -o " + c.out);
    // FadeIn takes one clip and keeps its length, so the 90 source frames must come out as 90.
    const Result r = Run("render -y FadeIn " + Path(c.clip) + " " + c.options + " -o " + Path(c.out));
    ASSERT_EQ(r.status, 0) << r.err;
    const Probe p = ProbeFile(Path(c.out));
    EXPECT_NE(p.format.find(c.format), std::string::npos) << p.format;
    EXPECT_EQ(p.video, c.video);
    EXPECT_EQ(p.audio, c.audio);
    // The size must be the source's own; rounding 33 x 25 to even numbers would be a failure.
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.videoPackets, 90);
    // Counts decoded pictures as well as packets, because a file can hold 90 packets and still
    // lose or repeat a picture when decoded.
    EXPECT_EQ(Decode(c.out).frames.size(), 90u);
  }
}

TEST_F(RenderEncoders, HardwareEncodersRunOrSayWhatToUseInstead) {
  // Whether these open depends on the machine, so both outcomes are accepted, but each is held to
  // its own rules.
  for (const char* encoder : {"h264_vaapi", "h264_nvenc"}) {
    SCOPED_TRACE(encoder);
    const std::string out = Path(std::string(encoder) + ".mp4");
    const Result r = Run("render -y FadeIn " + Path("busy.mkv") + " --vcodec " + encoder + " -o " + out);
    if (r.status == 0) {
      // A machine with the hardware.
      EXPECT_EQ(ProbeFile(out).video, "h264");
      EXPECT_EQ(Decode(std::string(encoder) + ".mp4").frames.size(), 90u);
    } else {
      // One line break means a single message, without extra lines from the encoder library or its
      // driver.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find(std::string("cannot open the ") + encoder + " encoder"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("software encoder such as libx264"), std::string::npos) << r.err;
      // An encoder that fails to open must not leave an empty or partial file under the output's
      // name.
      EXPECT_FALSE(fs::exists(out));
    }
  }
}

TEST_F(RenderEncoders, PresetAndCrfReachTheEncoder) {
  // x264 and x265 write their settings into the stream.
  struct Case {
    std::string options, out;
    // Text that must all be in the file. The spaces in " me=0 " keep it from matching the end of
    // subme=0.
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"--crf 30", "crf.mp4", {"crf=30.0"}},
      {"--preset ultrafast", "ultrafast.mp4", {"subme=0", "cabac=0"}},
      {"", "default.mp4", {"subme=2"}},  // veryfast unless told
      {"--vcodec libx265 --crf 31 --preset ultrafast", "x265.mp4", {"crf=31.0", " me=0 "}},
      {"--vcodec libx265 --preset slow", "x265slow.mp4", {" me=3 "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const Result r = Run("render -y FadeIn " + Path("busy.mkv") + " " + c.options + " -o " + Path(c.out));
    ASSERT_EQ(r.status, 0) << r.err;
    // Searches the raw file, as the settings are plain text inside the video stream and a demuxer
    // would not report them.
    const std::string bytes = FileBytes(Path(c.out));
    for (const std::string& w : c.written) EXPECT_NE(bytes.find(w), std::string::npos) << w;
  }
}

TEST_F(RenderEncoders, BitrateAndCrfChangeTheSize) {
  struct Case {
    // The extension picks the container, and with it the default encoder when the options name
    // none.
    std::string low, high, ext;  // options for the smaller and the larger file
  };
  const Case cases[] = {
      {"--bitrate 60k", "--bitrate 1.5M", "mp4"},
      {"--vcodec libvpx-vp9 --crf 60", "--vcodec libvpx-vp9 --crf 10", "webm"},
      {"--vcodec libvpx-vp9 --bitrate 50k", "--vcodec libvpx-vp9 --bitrate 1500k", "webm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low + " / " + c.high);
    // Rows with the same extension reuse these names; -y lets the later row replace the files.
    const std::string low = Path("low." + c.ext), high = Path("high." + c.ext);
    ASSERT_EQ(Run("render -y FadeIn " + Path("busy.mkv") + " " + c.low + " -o " + low).status, 0);
    ASSERT_EQ(Run("render -y FadeIn " + Path("busy.mkv") + " " + c.high + " -o " + high).status, 0);
    // More than twice the size, a margin wide enough that an ignored option, which would give two
    // files of about equal size, cannot pass.
    EXPECT_GT(fs::file_size(high), 2 * fs::file_size(low));
  }
}

TEST_F(RenderEncoders, RefusesWhatCannotBeWrittenInOneLine) {
  struct Bad {
    // A part of the message. Where a better choice exists, it includes the advice, such as the
    // container or encoder to use instead.
    std::string options, out, message;
  };
  const Bad cases[] = {
      {"--codec ffv1", "bad.mp4", "an .mp4 file cannot hold FFV1 video; use .mkv"},
      {"--vcodec libvpx-vp9", "bad.mov", "a .mov file cannot hold VP9 video"},
      {"--acodec aac", "bad.webm", "a .webm file cannot hold AAC audio; use .mkv"},
      {"", "bad.wav", "a .wav file cannot hold video"},
      {"", "bad.png", "holds one picture, not a clip"},
      {"", "bad", "cannot tell the container"},
      {"--vcodec nope", "bad.mkv", "no video encoder named 'nope'"},
      {"--vcodec h264", "bad.mkv", "for H.264 use libx264"},
      {"--vcodec aac", "bad.mkv", "'aac' is not a video encoder"},
      {"--acodec libx264", "bad.mkv", "'libx264' is not an audio encoder"},
      {"--codec vp9", "bad.mkv", "--codec takes h264 or ffv1"},
      {"--codec h264 --vcodec libx264", "bad.mkv", "give one of them"},
      {"--crf 52", "bad.mkv", "--crf for the libx264 encoder takes a whole number from 0 to 51"},
      {"--vcodec libvpx-vp9 --crf 64", "bad.webm", "from 0 to 63"},
      {"--crf 2.5", "bad.mkv", "--crf takes a whole number"},
      {"--crf fine", "bad.mkv", "--crf takes a whole number"},
      {"--vcodec mpeg4 --crf 20", "bad.mkv", "the mpeg4 encoder has no --crf; give --bitrate"},
      {"--codec ffv1 --crf 20", "bad.mkv", "no --crf (it is lossless)"},
      {"--bitrate 8X", "bad.mkv", "--bitrate takes bits a second"},
      {"--bitrate -5", "bad.mkv", "--bitrate takes bits a second"},
      {"--bitrate 0", "bad.mkv", "--bitrate takes bits a second"},
      {"--bitrate k", "bad.mkv", "--bitrate takes bits a second"},
      {"--codec ffv1 --bitrate 8M", "bad.mkv", "lossless and takes no --bitrate"},
      {"--crf 20 --bitrate 8M", "bad.mkv", "give --crf or --bitrate, not both"},
      {"--preset fastest", "bad.mkv", "'fastest' is not a preset of the libx264 encoder (it takes ultrafast,"},
      {"--vcodec libsvtav1 --preset 14", "bad.mkv", "(it takes 0 to 13)"},
      {"--vcodec libvpx-vp9 --preset fast", "bad.webm", "the libvpx-vp9 encoder has no presets"},
      {"--format nosuch", "bad.mkv", "unknown container format 'nosuch'"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.options + " -o " + c.out);
    // The clips are valid and -y rules out a refusal over an existing file, so the options or the
    // output name are left as the cause.
    const Result r = Run("render -y CrossFade " + Path("red.mkv") + " " + Path("blue.mkv") + " " + c.options +
                         " -o " + Path(c.out));
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Checked inside the loop, so that a file left by one row is not blamed on another that uses
    // the same name.
    EXPECT_FALSE(fs::exists(Path(c.out)));
    EXPECT_TRUE(NoLeftovers());
  }
}

TEST_F(RenderEncoders, EveryChannelIsKept) {
  struct Case {
    std::string a, b, options, out;
    int channels;
    // A channel mask, compared only when it is not 0; the channel count is checked for every row.
    std::uint64_t layout;  // 0: the file names none
  };
  const Case cases[] = {
      {"surround.mov", "surround_b.mov", "--acodec pcm_s16le", "mix51.mov", 6, AV_CH_LAYOUT_5POINT1_BACK},
      {"surround.mov", "surround_b.mov", "", "mix51.mp4", 6, 0},
      {"surround.mov", "surround_b.mov", "--vcodec libvpx-vp9", "mix51.webm", 6, 0},
      // B takes A's layout; without sound in A, B's sets it.
      {"red.mkv", "surround_b.mov", "--acodec pcm_s16le", "stereo.mov", 2, AV_CH_LAYOUT_STEREO},
      {"blue.mkv", "surround_b.mov", "--acodec pcm_s16le", "fromb.mov", 6, AV_CH_LAYOUT_5POINT1_BACK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    const Result r = Run("render -y CrossFade " + Path(c.a) + " " + Path(c.b) + " " + c.options + " -o " + Path(c.out));
    ASSERT_EQ(r.status, 0) << r.err;
    const Probe p = ProbeFile(Path(c.out));
    EXPECT_EQ(p.channels, c.channels);
    // Skipped for the compressed outputs, where this test settles for the number of channels.
    if (c.layout) {
      EXPECT_EQ(p.layout, c.layout);
    }
  }

  // Each channel of the lossless mix is its own channel's cross fade.
  ClipInfo ia, ib, io;
  // Read back at their own layouts. The .mov output was written as PCM, so its samples can be
  // compared exactly with a computed mix.
  const std::vector<std::int16_t> a = Sound("surround.mov", &ia), b = Sound("surround_b.mov", &ib),
                                  out = Sound("mix51.mov", &io);
  ASSERT_EQ(io.audio.channels, 6);
  // Six channels, 90 + 90 - 60 = 120 frames, and 1600 samples a frame. This is an ASSERT because
  // the indexing below relies on it.
  ASSERT_EQ(out.size(), 6u * 120 * 1600);
  // The first six values are one sample of each channel: 0.1 of full scale is about 3277. The
  // tolerance covers rounding that grows with the factor; 0.6 of full scale is about 19661, while
  // 6 * 3277 is 19662.
  for (int ch = 0; ch < 6; ++ch) EXPECT_NEAR(a[ch], 3277 * (ch + 1), 2) << ch;  // the levels made
  // The time of the last of the 60 span frames, as in the timeline, so that the progress at k = 59
  // is exactly 1.
  const float total = static_cast<float>(59.0 / 30.0);
  for (int k : {0, 20, 45, 59}) {
    SCOPED_TRACE(k);
    const float p = static_cast<float>(k / 30.0) / total;
    // The span starts at output frame 30, where A is at the same place as the output but B is at
    // its own start. For k = 45 that is value 720000 in A and the output, and 432000 in B.
    const std::size_t at = 6u * (30 + k) * 1600, atB = 6u * k * 1600;
    // Compares the first sample of the frame's block, with the progress that belongs to that video
    // frame.
    for (int ch = 0; ch < 6; ++ch) EXPECT_EQ(out[at + ch], Blend(a[at + ch], b[atB + ch], p)) << ch;
  }
}

TEST_F(RenderEncoders, WarnsOnceForAlphaOrDepthItDrops) {
  struct Case {
    std::string clips, warning;  // "" : none
  };
  const Case cases[] = {
      {"FadeIn " + Path("alpha.mov"),
       "warning: " + Path("alpha.mov") + " has an alpha channel, which is dropped (the effects work on 8-bit BGR)\n"},
      {"FadeIn " + Path("deep.mkv"),
       "warning: " + Path("deep.mkv") + " has 10-bit samples, which are reduced to 8 bits (the effects work on 8-bit BGR)\n"},
      {"CrossFade " + Path("red.mkv") + " " + Path("alpha.mov"), "warning: " + Path("alpha.mov") + " has an alpha channel"},
      {"CrossFade " + Path("red.mkv") + " " + Path("blue.mkv"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clips);
    const Result r = Run("render -y " + c.clips + " --codec ffv1 -o " + Path("warned.mkv"));
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.warning.empty()) {
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    } else {
      // Position 0: the warning has to open the error output, with nothing printed before it.
      EXPECT_EQ(r.err.find(c.warning), 0u) << r.err;
      // A single line also shows that the warning is not repeated for later frames, and that the
      // clip with nothing to drop is not mentioned.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The clips text begins with the effect's name, which tells the length: 90 frames for FadeIn,
    // 120 for CrossFade. A warning must not shorten the result.
    EXPECT_EQ(Decode("warned.mkv").frames.size(), c.clips.rfind("FadeIn", 0) == 0 ? 90u : 120u);
  }
}

// frame says it as render does, once per picture.
TEST_F(RenderEncoders, FrameWarnsForAlphaOrDepthItDrops) {
  const struct {
    // The expected start of the error output. The full rows end in a line break and so fix the
    // whole line.
    std::string pictures, warning;  // "" : none
  } cases[] = {
      {"FadeIn --a " + Path("alpha.png"),
       "warning: " + Path("alpha.png") + " has an alpha channel, which is dropped (the effects work on 8-bit BGR)\n"},
      {"FadeIn --a " + Path("deep.png"),
       "warning: " + Path("deep.png") + " has 16-bit samples, which are reduced to 8 bits (the effects work on 8-bit BGR)\n"},
      {"CrossFade --a " + Path("plain.png") + " --b " + Path("alpha.png"), "warning: " + Path("alpha.png") + " has an alpha channel"},
      {"CrossFade --a " + Path("plain.png") + " --b " + Path("plain.png"), ""},
      // A 32-bit BMP's fourth byte is no alpha.
      {"FadeIn --a " + Path("plain32.bmp"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pictures);
    const Result r = Run("frame -y " + c.pictures + " --time 1 -o " + Path("warned.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.warning.empty()) {
      // Nothing at all may be printed, which is stricter than the search for "warning" in the
      // render test.
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.find(c.warning), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
}

TEST_F(RenderEncoders, StandardOutputTakesAStreamableContainer) {
  struct Case {
    std::string options, format, video;
  };
  const Case cases[] = {
      {"", "matroska", "h264"},
      {"--format nut --codec ffv1", "nut", "ffv1"},
      {"--format mpegts", "mpegts", "h264"},
      {"--format mp4", "mp4", "h264"},  // in fragments
      {"--format webm", "webm", "vp9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The extension says nothing about the container, so it has to come from --format or from the
    // default, Matroska.
    const std::string piped = Path("piped.out");
    // Progress is on, and must stay off the stream.
    const Result r = RunPiped("render FadeIn " + Path("busy.mkv") + " -o - " + c.options, piped);
    ASSERT_EQ(r.status, 0) << r.err;
    // The demuxer has to recognise the stream by its content. Progress text mixed into it would
    // damage the header or the packets counted below.
    const Probe p = ProbeFile(piped);
    EXPECT_NE(p.format.find(c.format), std::string::npos) << p.format;
    EXPECT_EQ(p.video, c.video);
    EXPECT_EQ(p.videoPackets, 90);
    EXPECT_EQ(Decode("piped.out").frames.size(), 90u);
    EXPECT_TRUE(NoLeftovers());
  }
  // Containers that go back over their file are refused before anything is written.
  for (const char* format : {"avi", "mxf", "image2"}) {
    SCOPED_TRACE(format);
    const std::string piped = Path("refused.out");
    // --quiet turns progress off, so that the error is the only line expected.
    const Result r = RunPiped("render FadeIn " + Path("busy.mkv") + " -o - --quiet --format " + format, piped);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(format), std::string::npos) << r.err;
    // The shell creates the file before the program starts, so it exists even after a refusal; a
    // size of zero shows that no header had been sent.
    EXPECT_EQ(fs::file_size(piped), 0u);
  }
}

}  // namespace
}  // namespace dravik::render
