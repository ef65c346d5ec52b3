// The render host's pieces: timeline planning, audio block lengths, the
// host frame objects, image and WAV files, clip reading and the plain face.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

#include "cli/arguments.h"
#include "cli/output_file.h"
#include "media/clip_source.h"
#include "media/media_frames.h"
#include "media/media_io.h"
#include "media/title.h"
#include "placement/timeline.h"
#include "plugins/host_frames.h"
#include "run/progress.h"
#include "temp_dir.h"

namespace dravik::render {
namespace {

// ---- Timeline ---------------------------------------------------------------

struct PlanCase {
  // Shown in the trace when a case fails.
  const char* name;
  // Whether the effect takes two clips, its duration in seconds, and its start and end offsets in
  // seconds. A negative start offset counts back from the end of A.
  EffectPlacement effect;
  // Clip lengths in frames at the output rate; bFrames is 0 for an effect on one clip.
  std::int64_t aFrames, bFrames;
  Rational fps;
  // Expected plan, in frames. With two clips, bStart equals spanStart and outputFrames is bStart +
  // bFrames; with one clip, bStart is 0 and the output is as long as A.
  std::int64_t spanStart, spanFrames, bStart, outputFrames;
};

TEST(Timeline, PlacesEachKindOfEffect) {
  // NaN stands for an offset the effect does not give.
  const double none = std::nan("");
  // In the watermark case 5 s at 30 fps are 150 frames, so the span starts at 200 - 150 = 50 and
  // the output has 50 + 160 = 210 frames. At the NTSC rate 2 s are 59.94 frames, which round to
  // 60. The chroma key has a start offset of 0 and still lands at the end of A, as two-clip
  // effects do here.
  const PlanCase cases[] = {
      {"cross fade", {true, 2.0, -2.0, -2.0}, 90, 90, {30, 1}, 30, 60, 30, 120},
      {"fade in", {false, 2.0, 0.0, 0.0}, 90, 0, {30, 1}, 0, 60, 0, 90},
      {"fade out", {false, 2.0, -2.0, 0.0}, 90, 0, {30, 1}, 30, 60, 0, 90},
      {"chroma key, end offset unwritten", {true, 2.0, 0.0, none}, 90, 75, {30, 1}, 30, 60, 30, 105},
      {"watermark logo", {true, 5.0, -5.0, -5.0}, 200, 160, {30, 1}, 50, 150, 50, 210},
      {"span as long as both clips", {true, 2.0, -2.0, -2.0}, 60, 60, {30, 1}, 0, 60, 0, 60},
      {"NTSC rate", {true, 2.0, -2.0, -2.0}, 100, 100, {30000, 1001}, 40, 60, 40, 140},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    Timeline t;
    std::string error;
    ASSERT_TRUE(PlanTimeline(c.effect, c.aFrames, c.bFrames, c.fps, &t, &error)) << error;
    EXPECT_EQ(t.spanStart, c.spanStart);
    EXPECT_EQ(t.spanFrames, c.spanFrames);
    EXPECT_EQ(t.bStart, c.bStart);
    EXPECT_EQ(t.outputFrames, c.outputFrames);
    // The first frame of the span is at 0 and the last at totalTime.
    EXPECT_EQ(t.CurTime(0), 0.0f);
    // Exact equality is intended: the last frame must give a progress of exactly 1 when its time
    // is divided by totalTime.
    EXPECT_EQ(t.CurTime(t.spanFrames - 1), t.totalTime);
    // The time of the last frame, not the nominal duration: 59/30 = 1.967 s for a 2 s effect at 30
    // fps, and 59 * 1001 / 30000 = 1.969 s at the NTSC rate.
    EXPECT_EQ(t.totalTime, static_cast<float>((c.spanFrames - 1) * c.fps.den / static_cast<double>(c.fps.num)));
  }
}

TEST(Timeline, RefusesSpansTheClipsCannotHold) {
  struct Bad {
    const char* name;
    EffectPlacement effect;
    std::int64_t aFrames, bFrames;
    // Part of the error text; for a clip that is too short it says which of the two.
    const char* message;
  };
  // At 30 fps a 2 s span needs 60 frames, so 59 is the longest A that must be refused. NaN needs
  // its own case because every ordered comparison with it is false, so a plain test for "zero or
  // less" lets it through. A duration of 0.02 s is 0.6 frames and rounds to one; with a single
  // frame totalTime would be 0 and progress could not be computed.
  const Bad cases[] = {
      {"A shorter than the span", {true, 2.0, -2.0, -2.0}, 59, 90, "clip A"},
      {"B shorter than the span", {true, 2.0, -2.0, -2.0}, 90, 30, "clip B"},
      {"one-clip effect longer than A", {false, 2.0, 0.0, 0.0}, 45, 0, "clip A"},
      {"zero duration", {true, 0.0, 0.0, 0.0}, 90, 90, "duration"},
      {"negative duration", {true, -1.0, 1.0, 1.0}, 90, 90, "duration"},
      {"not a number", {true, std::nan(""), 0.0, 0.0}, 90, 90, "duration"},
      {"one frame", {true, 0.02, -0.02, -0.02}, 90, 90, "two frames"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    Timeline t;
    std::string error;
    EXPECT_FALSE(PlanTimeline(c.effect, c.aFrames, c.bFrames, {30, 1}, &t, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(Timeline, RolesHandOverFromAToBAtTheSpan) {
  Timeline t;
  std::string error;
  ASSERT_TRUE(PlanTimeline({true, 2.0, -2.0, -2.0}, 90, 90, {30, 1}, &t, &error));
  // Frame numbers are each clip's own. The span covers output frames 30 to 89, which are frames 30
  // to 89 of A but 0 to 59 of B.
  EXPECT_EQ(t.RoleOfA(29), FrameRole::PassThrough);
  EXPECT_EQ(t.RoleOfA(30), FrameRole::Span);
  EXPECT_EQ(t.RoleOfA(89), FrameRole::Span);
  EXPECT_EQ(t.RoleOfB(0), FrameRole::Span);
  EXPECT_EQ(t.RoleOfB(59), FrameRole::Span);
  EXPECT_EQ(t.RoleOfB(60), FrameRole::PassThrough);
  // B's frame n appears at bStart + n, here 30 + 60 = 90, directly after A's last frame.
  EXPECT_EQ(t.OutputOfB(60), 90);

  // The same Timeline is planned again, so nothing of the two-clip plan may survive in it. A fade
  // in has its span first, and the rest of A passes through.
  ASSERT_TRUE(PlanTimeline({false, 2.0, 0.0, 0.0}, 90, 0, {30, 1}, &t, &error));
  EXPECT_EQ(t.RoleOfA(59), FrameRole::Span);
  EXPECT_EQ(t.RoleOfA(60), FrameRole::PassThrough);
}

TEST(Timeline, AudioBlocksAddUpToTheClip) {
  const Rational rates[] = {{30, 1}, {25, 1}, {30000, 1001}, {24000, 1001}};
  for (Rational fps : rates) {
    SCOPED_TRACE(fps.num);
    std::int64_t sum = 0;
    // Three times the numerator makes the expected total a whole number: 90000 frames at
    // 30000/1001 are 3 * 48000 * 1001 samples exactly.
    const std::int64_t frames = 3 * fps.num;
    for (std::int64_t n = 0; n < frames; ++n) {
      // A block is the difference of two running totals, so rounding in one block is made up in a
      // later one. At the NTSC rate a frame is 1601.6 samples long; rounding each block alone to
      // 1602 would drift by 2 samples every 5 frames.
      const std::int64_t block = SamplesBefore(n + 1, 48000, fps) - SamplesBefore(n, 48000, fps);
      // Single blocks may differ from the rounded average by one sample, no more.
      EXPECT_LE(std::llabs(block - std::llround(48000.0 / fps.Value())), 1);
      sum += block;
    }
    EXPECT_EQ(sum, static_cast<std::int64_t>(frames) * 48000 * fps.den / fps.num);
  }
}

// ---- Host frame objects -----------------------------------------------------

TEST(HostFrames, AnswerTheMediaInterfacesOverTheHostsBuffer) {
  // Four by two pixels of three bytes, 24 in all. The objects only point at these vectors, which
  // are declared first and therefore outlive them.
  std::vector<std::uint8_t> pixels(3 * 4 * 2);
  std::vector<std::int16_t> samples(7);
  OwnedSampleObject frame, audio;
  frame.SetFrame(pixels.data(), 4, 2);
  audio.SetAudio(samples.data(), 7);

  HostSampleBuffer* buffer = nullptr;
  // By COM rules a successful QueryInterface adds a reference that the caller must release.
  ASSERT_EQ(frame.Unknown()->QueryInterface(IID_HostSampleBuffer, reinterpret_cast<void**>(&buffer)), S_OK);
  HostVideoFormat* format = nullptr;
  ASSERT_EQ(frame.Unknown()->QueryInterface(IID_HostVideoFormat, reinterpret_cast<void**>(&format)), S_OK);
  BYTE* data = nullptr;
  LONG length = 0, extra = -1, w = 0, h = 0;
  EXPECT_EQ(buffer->GetSampleBuffer(&data, &length, &extra), S_OK);
  // The same address: the effect works directly on the host's pixels, not on a copy.
  EXPECT_EQ(data, pixels.data());
  EXPECT_EQ(length, 24);
  EXPECT_EQ(format->GetVideoSize(&w, &h, &extra), S_OK);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  // One reference for each interface obtained above; the host's own hold on the object is not
  // counted.
  EXPECT_EQ(frame.OutstandingReferences(), 2);
  buffer->Release();
  format->Release();
  // Back to zero once both are released. A count above zero at this point is how a kept frame can
  // be noticed.
  EXPECT_EQ(frame.OutstandingReferences(), 0);

  ASSERT_EQ(audio.Unknown()->QueryInterface(IID_HostSampleBuffer, reinterpret_cast<void**>(&buffer)), S_OK);
  EXPECT_EQ(buffer->GetSampleBuffer(&data, &length, &extra), S_OK);
  // The length is in bytes, not samples: 7 * 2 = 14.
  EXPECT_EQ(length, 14);
  buffer->Release();

  // Starts out non-null, so that the check below proves the failed query cleared it, as COM
  // requires.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(frame.Unknown()->QueryInterface(IID_IDRPluginInfo, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

// ---- Files ------------------------------------------------------------------

TEST(ImageFiles, KeepEveryByteAndTheRowOrder) {
  TempDir dir{"render-core"};
  BgrImage image;
  image.width = 7;  // rows of 21 bytes: BMP pads them, the host must not
  image.height = 5;
  image.bytes.resize(3 * 7 * 5);
  // A fixed seed gives the same pixels on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (auto& b : image.bytes) b = static_cast<std::uint8_t>(rng());
  // The last name shows that the extension is recognised in capitals too.
  for (const char* name : {"a.png", "a.bmp", "A.PNG"}) {
    SCOPED_TRACE(name);
    std::string error;
    ASSERT_TRUE(WriteImage(dir.File(name), name, image, &error)) << error;
    BgrImage back;
    ASSERT_TRUE(ReadImage(dir.File(name), &back, &error)) << error;
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.bytes, image.bytes);
  }
  std::string error;
  // An unsupported extension is refused, and the message lists the kinds that are accepted.
  EXPECT_FALSE(WriteImage(dir.File("a.jpg"), "a.jpg", image, &error));
  EXPECT_NE(error.find(".png or .bmp"), std::string::npos);
}

TEST(ImageFiles, RowZeroIsTheBottomOfThePicture) {
  // Pictures whose top row is white, through the host's conversion, at
  // widths swscale handles in whole blocks and at widths it does not.
  for (int w : {8, 30, 33, 64}) {
    SCOPED_TRACE(w);
    // FFmpeg counts rows from the top, so drawbox at y=0 with a height of 1 whitens the top row
    // and leaves the other seven black.
    SourceSpec spec;
    spec.video = "color=c=black:s=" + std::to_string(w) + "x8,drawbox=x=0:y=0:w=" +
                 std::to_string(w) + ":h=1:color=white:t=fill";
    spec.width = w;
    spec.height = 8;
    std::string error;
    auto source = FilterSource::Open(spec, &error);
    ASSERT_TRUE(source) << error;
    FramePtr frame;
    std::vector<std::int16_t> audio;
    ASSERT_TRUE(source->Next(&frame, &audio, 0, &error)) << error;
    // Rows are packed without padding: at width 33 a row is 99 bytes and the frame 792. The cast
    // comes first, so the product is computed in size_t.
    const std::size_t size = static_cast<std::size_t>(3) * w * 8;
    // The 64 extra bytes hold a marker value that reveals a write past the end of the frame.
    std::vector<std::uint8_t> bgr(size + 64, 0xAB);
    FrameConverter conv;
    conv.ToBgr(frame.get(), bgr.data(), w, 8);
    // Both ends of each row are looked at, since a converter that works in blocks is most likely
    // to go wrong at the right edge.
    for (int x : {0, w - 1}) {
      EXPECT_GT(bgr[3 * (7 * w + x)], 200) << x;  // row 7: the top
      // Rows 0 to 6 are the black ones. The limits of 40 and 200 leave room for rounding in the
      // colour conversion.
      for (int y = 0; y < 7; ++y) EXPECT_LT(bgr[3 * (y * w + x)], 40) << x << "," << y;
    }
    // Nothing is written past the frame.
    EXPECT_TRUE(std::all_of(bgr.begin() + static_cast<std::ptrdiff_t>(size), bgr.end(),
                            [](std::uint8_t v) { return v == 0xAB; }));
  }
}

// "-o -" is standard output: a file named "-" in the working directory is
// neither an existing output nor an input it could be.
TEST(Arguments, TakeTheLineAgainstTheCommandsOptions) {
  // Three kinds of option: one that takes a value, a switch whose value name is null, and one that
  // may be repeated.
  const std::vector<Option> options = {
      {"-o, --output", "OUT", ""},
      {"-y, --overwrite", nullptr, ""},
      {"--set", "NAME=VALUE", "", OptionUse::Repeated},
  };
  const struct {
    std::vector<std::string> line;
    std::string error;  // "" when the line is taken
    // The expected value of --output; empty means the option was not given.
    std::string out;
    std::vector<std::string> positional, sets;
  } cases[] = {
      {{"A", "--output", "x.mp4", "B"}, "", "x.mp4", {"A", "B"}, {}},
      {{"-o=x.mp4", "-y"}, "", "x.mp4", {}, {}},
      // "-" is standard output or input, and a value may start with '-'.
      {{"-", "-o", "-", "--set", "a=-1", "--set=b=2"}, "", "-", {"-"}, {"a=-1", "b=2"}},
      {{"-o", "a", "--output", "b"}, "--output is given twice: give it once", "", {}, {}},
      {{"-y=1"}, "-y takes no value", "", {}, {}},
      {{"A", "-o"}, "-o needs a value: -o OUT", "", {}, {}},
      {{"--out", "x"}, "unknown option '--out' (did you mean '--output'?)", "", {}, {}},
      {{"--zzzz"}, "unknown option '--zzzz'", "", {}, {}},
      {{"-ox.mp4"}, "unknown option '-ox.mp4' (did you mean '-o x.mp4'?)", "", {}, {}},
      // "--" ends the options: what follows is positional, whatever it is.
      {{"-o", "x", "--", "-y", "--set", "--"}, "", "x", {"-y", "--set", "--"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    Arguments line;
    std::string error;
    // Parsing must succeed exactly when the case expects no error text.
    ASSERT_EQ(ParseArguments(options, c.line, &line, &error), c.error.empty());
    EXPECT_EQ(error, c.error);
    // After a refusal the parsed line is not looked at, so its contents are not pinned down here.
    if (!c.error.empty()) continue;
    std::string out;
    // Asked for by the long form even where the line used -o: both spellings lead to the same
    // option. Get returns false when the option is absent, and out then has to stay empty.
    EXPECT_EQ(line.Get("--output", &out), !c.out.empty());
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(line.positional, c.positional);
    // Repeated values come back in the order in which they were given.
    EXPECT_EQ(line.All("--set"), c.sets);
  }
  // Asking for an option the table lacks is the command's fault.
  Arguments line;
  std::string error;
  ASSERT_TRUE(ParseArguments(options, {}, &line, &error));
  // A logic_error and not an error string, because no user input can cause this.
  EXPECT_THROW(line.Has("--stats"), std::logic_error);
  // The value's name is repeated after each spelling.
  EXPECT_EQ(OptionForms(options[0]), "-o OUT, --output OUT");
}

TEST(OutputChecks, StandardOutputIsNoFile) {
  TempDir dir{"render-core"};
  const std::filesystem::path before = std::filesystem::current_path();
  // The name "-" is relative, so the check can only meet the file if the working directory is the
  // one that holds it. This setting belongs to the whole process and is put back at the end. The
  // checks between use EXPECT, which does not leave the function early and skip that.
  std::filesystem::current_path(dir.path);
  { std::ofstream("-") << "a file named -"; }
  std::string error;
  // The input list also contains "-", and neither the file on disk nor the equal name counts
  // against the output. The false means that overwriting was not asked for.
  EXPECT_TRUE(CheckOutput("-", {{"A", "-"}}, false, &error)) << error;
  // With a directory in front it is an ordinary path to the existing file, so it is refused.
  EXPECT_FALSE(CheckOutput("./-", {}, false, &error));
  EXPECT_NE(error.find("exists"), std::string::npos) << error;
  std::filesystem::current_path(before);
}

TEST(WavFiles, RoundTripSixteenBitBlocks) {
  TempDir dir{"render-core"};
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    // Ten values make ten mono samples or five stereo pairs, with both ends of the 16-bit range
    // among them.
    std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 1234, -4321, 7, 8, 9};
    const AudioFormat format{44100, channels};
    std::string error;
    ASSERT_TRUE(WriteWav(dir.File("a.wav"), samples, format, &error)) << error;
    std::vector<std::int16_t> back;
    AudioFormat backFormat;
    ASSERT_TRUE(ReadWav(dir.File("a.wav"), &back, &backFormat, &error)) << error;
    EXPECT_EQ(back, samples);
    EXPECT_EQ(backFormat.sampleRate, 44100);
    EXPECT_EQ(backFormat.channels, channels);
  }
}

TEST(Clips, ReadAtTheirOwnRateOrAnother) {
  TempDir dir{"render-core"};
  SourceSpec spec;
  spec.video = "testsrc2";
  spec.audio = "sine=frequency=300:sample_rate=48000";
  spec.width = 64;
  spec.height = 48;
  // 50 frames at 25 fps last 2 s, which makes 60 frames at 30 fps.
  spec.fps = {25, 1};
  spec.frames = 50;
  OutputOptions lossless;
  lossless.codec = "ffv1";
  std::string error;
  ASSERT_TRUE(WriteSourceClip(dir.File("c.mkv"), "c.mkv", spec, lossless, &error)) << error;
  // The second clip uses the same settings without a sound source, so it is written with no audio
  // track.
  spec.audio.clear();
  ASSERT_TRUE(WriteSourceClip(dir.File("silent.mkv"), "silent.mkv", spec, lossless, &error)) << error;

  auto clip = ClipReader::Open(dir.File("c.mkv"), &error);
  ASSERT_TRUE(clip) << error;
  EXPECT_EQ(clip->Info().width, 64);
  EXPECT_EQ(clip->Info().height, 48);
  EXPECT_EQ(clip->Info().fps.num, 25);
  EXPECT_EQ(clip->Info().fps.den, 1);
  EXPECT_TRUE(clip->Info().hasAudio);
  EXPECT_EQ(clip->FramesAt({25, 1}, 5), 50);
  EXPECT_EQ(clip->FramesAt({30, 1}, 5), 60);
  // Sets the rate and sound format that the reads below deliver; from here on frames come at 30
  // fps, not at the clip's 25.
  clip->Configure({30, 1}, AudioFormat{});
  // Every frame that FramesAt promised must really be delivered, including those repeated to reach
  // the higher rate.
  for (int i = 0; i < 60; ++i) {
    const AVFrame* f = nullptr;
    ASSERT_TRUE(clip->NextVideo(&f, &error)) << error;
  }
  // 1600 stereo pairs, the sound of one frame at 30 fps and 48 kHz.
  std::vector<std::int16_t> block(2 * 1600);
  // The first sound is asked for after all 60 pictures were read, so a caller need not alternate
  // between the two.
  ASSERT_TRUE(clip->ReadAudio(block.data(), 1600, &error)) << error;
  EXPECT_TRUE(std::any_of(block.begin(), block.end(), [](std::int16_t s) { return s != 0; }));

  auto silent = ClipReader::Open(dir.File("silent.mkv"), &error);
  ASSERT_TRUE(silent) << error;
  EXPECT_FALSE(silent->Info().hasAudio);
  silent->Configure({25, 1}, AudioFormat{});
  // Filled with a non-zero value first, so that zeros afterwards prove ReadAudio wrote silence and
  // did not just leave the block alone.
  std::fill(block.begin(), block.end(), 99);
  ASSERT_TRUE(silent->ReadAudio(block.data(), 1600, &error));
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::int16_t s) { return s == 0; }));
}

// ---- Plain face -------------------------------------------------------------

TEST(PlainText, InksTheGlyphOnADarkenedBox) {
  // av_frame_get_buffer works out the allocation from format, width and height, so these must be
  // set before it is called.
  FramePtr f = AllocFrame();
  f->format = AV_PIX_FMT_BGR24;
  f->width = 20;
  f->height = 14;
  ASSERT_GE(av_frame_get_buffer(f.get(), 0), 0);
  // Row by row, because linesize may be larger than the 60 bytes of 20 pixels.
  for (int y = 0; y < 14; ++y) std::memset(f->data[0] + y * f->linesize[0], 100, 60);
  DrawSimpleText(f.get(), {{"I", 5, 3, 9}});  // scale 1: 5 x 7 cells
  // Reads the blue byte of a pixel, with y counted from the top. Ink and box are both grey here,
  // so one channel is enough.
  auto at = [&](int x, int y) { return f->data[0][y * f->linesize[0] + 3 * x]; };
  // "I": top row .###. and a stem in the middle column.
  EXPECT_EQ(at(5, 3), 40);
  EXPECT_EQ(at(6, 3), 255);
  EXPECT_EQ(at(8, 3), 255);
  // Column 5 + 2 is the middle of the five-pixel cell and row 6 is three below its top, so this is
  // the stem.
  EXPECT_EQ(at(7, 6), 255);
  // Inside the cell but not ink: the background is darkened to two fifths, 100 * 2 / 5 = 40.
  EXPECT_EQ(at(6, 6), 40);
  EXPECT_EQ(at(5 - 2, 3 - 2), 40);  // the box reaches two pixels out
  EXPECT_EQ(at(0, 0), 100);         // outside the box nothing changes
}

TEST(PlainText, InksLumaAndGreysChromaOnYuvFrames) {
  FramePtr f = AllocFrame();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = 20;
  f->height = 14;
  ASSERT_GE(av_frame_get_buffer(f.get(), 0), 0);
  // In 4:2:0 the two chroma planes have half the width and height, 10 x 7 against 20 x 14 for
  // luma.
  for (int p = 0; p < 3; ++p)
    for (int y = 0; y < (p ? 7 : 14); ++y) std::memset(f->data[p] + y * f->linesize[p], 90, p ? 10 : 20);
  DrawSimpleText(f.get(), {{"I", 6, 4, 9}});
  // White in limited-range video is 235, not 255.
  EXPECT_EQ(f->data[0][4 * f->linesize[0] + 7], 235);  // ink
  // Darkening works toward the black level of 16, not toward 0: 16 + 74 * 2 / 5 = 45 in integers.
  EXPECT_EQ(f->data[0][4 * f->linesize[0] + 6], 16 + (90 - 16) * 2 / 5);  // box
  // Chroma sample (3, 2) covers luma columns 6 to 7 and rows 4 to 5, inside the box. 128 is
  // neutral, so the text and box carry no tint.
  EXPECT_EQ(f->data[1][2 * f->linesize[1] + 3], 128);
  EXPECT_EQ(f->data[0][13 * f->linesize[0] + 19], 90);  // outside
  EXPECT_EQ(f->data[2][6 * f->linesize[2] + 9], 90);
}

// ---- Progress ---------------------------------------------------------------

TEST(Progress, TheLineFitsEveryWidthAndWaitsForASettledRate) {
  const struct {
    std::int64_t done, total;
    // Seconds since the start, and frames per second. The time left follows from this rate:
    // 1111110 frames at 123.4 fps are 9004 s, shown as 2:30:04, while the overall average of
    // 123.457 would give 2:30:00.
    double elapsed, rate;
    // Width of the terminal. As it shrinks the line gives up the elapsed time first, then the word
    // "frames", then the rate; after that the count becomes a percentage, and then the bar and the
    // time left go. At 2 columns one character remains.
    int columns;
    const char* shows;  // found in the line
    // Whether the line begins with a bar.
    bool bar;
  } cases[] = {
      {50, 100, 10, 5, 80, "] 50/100 frames  0:10 elapsed  5.0 fps  0:10 left", true},
      {50, 100, 10, 5, 200, "] 50/100 frames  0:10 elapsed  5.0 fps  0:10 left", true},
      {50, 100, 10, 5, 58, "] 50/100 frames  5.0 fps  0:10 left", true},
      {50, 100, 10, 5, 45, "] 50/100  5.0 fps  0:10 left", true},
      {50, 100, 10, 5, 40, "] 50/100  5.0 fps  0:10 left", true},
      {50, 100, 10, 5, 30, "] 50/100  0:10", true},
      {50, 100, 10, 5, 24, "] 50%  0:10", true},
      {50, 100, 10, 5, 22, "50%  0:10", false},
      {50, 100, 10, 5, 16, "50%  0:10", false},
      {50, 100, 10, 5, 5, "50%", false},
      {50, 100, 10, 5, 2, "5", false},
      {50, 100, 10, 5, 1, "", false},
      {50, 100, 10, 5, 0, "", false},
      {123457, 1234567, 1000, 123.4, 80, "123457/1234567 frames  16:40 elapsed  123.4 fps  2:30:04 left",
       true},
      // Frames and time spent from the start; no estimate before 1 s, nor
      // before 5% of the frames, and no placeholder for it.
      {50, 100, 0.9, 26, 80, "50/100 frames  0:01 elapsed  26.0 fps", true},
      {50, 100, 1.2, 40, 80, "50/100 frames  0:01 elapsed  40.0 fps  0:01 left", true},
      {4, 100, 10, 0.4, 80, "4/100 frames  0:10 elapsed  0.4 fps", true},
      {4, 100, 10, 0.4, 24, "] 4%  0:10", true},
      {5, 100, 10, 0.5, 80, "5/100 frames  0:10 elapsed  0.5 fps  3:10 left", true},
      {0, 0, 0, 0, 80, "0/0 frames  0:00 elapsed  0.0 fps", true},
      {100, 100, 20, 5, 30, "] 100/100  0:00", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.done) + "/" + std::to_string(c.total) + " at " +
                 std::to_string(c.columns) + " columns");
    // Text that is shorter than the width is filled up to it, so the size check below is the same
    // for every case, with or without a bar.
    const std::string line = ProgressLine(c.done, c.total, c.elapsed, c.rate, c.columns);
    // One column short of the terminal: a full line never wraps.
    EXPECT_EQ(line.size(), static_cast<std::size_t>(std::max(c.columns - 1, 0))) << line;
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(line.find(c.shows), std::string::npos) << line;
    // Where the expected text has no "left", the line must not have it either. This catches an
    // estimate shown too early.
    if (std::string(c.shows).find("left") == std::string::npos) {
      EXPECT_EQ(line.find("left"), std::string::npos) << line;
    }
    EXPECT_EQ(line.find("--:--"), std::string::npos) << line;
    // rfind with position 0 only tests the first character, so this asks whether the line starts
    // with the bar.
    EXPECT_EQ(line.rfind('[', 0) == 0, c.bar) << line;
    if (c.bar) {
      // The filled share of the bar is the share of the frames done.
      const std::size_t end = line.find(']');
      const auto filled = static_cast<std::int64_t>(std::count(line.begin(), line.begin() + end, '#'));
      // The bar's opening bracket is at index 0 and end is the index of the closing one, so end -
      // 1 cells lie between them.
      const auto width = static_cast<std::int64_t>(end - 1);
      // A bar narrower than ten cells is not drawn; the line falls back to text alone.
      EXPECT_GE(width, 10);
      // Integer division rounds down, so the bar is full only when every frame is done: 29 cells
      // at 50 of 100 fill 14. A total of zero gives an empty bar and avoids dividing by it.
      EXPECT_EQ(filled, c.total ? width * c.done / c.total : 0);
    }
  }
}

// ---- Messages ---------------------------------------------------------------

TEST(MediaMessages, PutFfmpegsFailuresInPlainWordsWithFileAndTime) {
  const struct {
    int code;
    // Position in the clip in seconds; a negative value means none is known, while 0 is a real
    // time and is printed. 3725.5 s is 1 h 2 min 5.5 s.
    double at;
    // Chooses between the reading and writing forms: the same EACCES gives "cannot read" or
    // "cannot write".
    bool writing;
    const char* text;
  } cases[] = {
      {AVERROR_PATCHWELCOME, 3.25, false,
       "clip.mp4 is damaged or uses a feature this FFmpeg cannot decode (at 00:00:03.2)"},
      {AVERROR_INVALIDDATA, -1, false, "clip.mp4 is damaged or is not a video or picture FFmpeg can read"},
      {AVERROR_INVALIDDATA, 3725.5, false, "clip.mp4 is damaged (at 01:02:05.5)"},
      {AVERROR(ENOENT), -1, false, "clip.mp4 does not exist"},
      {AVERROR(EACCES), -1, false, "cannot read clip.mp4: permission denied"},
      {AVERROR_DECODER_NOT_FOUND, -1, false, "clip.mp4 uses a format this FFmpeg cannot read"},
      {AVERROR_EOF, 0, false, "clip.mp4 ends early (at 00:00:00.0)"},
      {AVERROR(ENOSPC), -1, true, "cannot write clip.mp4: the disk is full"},
      {AVERROR(EACCES), -1, true, "cannot write clip.mp4: permission denied"},
      // Anything else keeps FFmpeg's own words after the file.
      {AVERROR(ENOMEM), -1, false, "cannot read clip.mp4: Cannot allocate memory"},
  };
  // The whole text is compared, not a part of it. AVERROR_INVALIDDATA has two wordings: with a
  // time the file was already being read and is called damaged, and without one it may not be a
  // video at all.
  for (const auto& c : cases) EXPECT_EQ(MediaError("clip.mp4", c.code, c.at, c.writing), c.text);
}

}  // namespace
}  // namespace dravik::render
