// dravik-render run as a user runs it, on short clips made from FFmpeg's
// test sources: what it writes (frame count, size, rate, selected pixels,
// audio) and how it refuses bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

// Starts the renderer through a shell and judges it by exit status, standard error and the files
// it leaves behind. The success tests decode the output and compare it with values worked out from
// the same inputs, using the lossless ffv1 codec wherever clip bytes must match exactly. The
// refusal tests run tables of bad command lines and require a non-zero status, one line of error
// and no output file. All tests read and write files by name under s_dir, so a command that writes
// a name a second time needs -y.
class RenderCli : public RenderCliFixture {};

TEST_F(RenderCli, CrossFadeOverlapsTheClipsOverItsSpan) {
  // The span is the last 60 frames of A and the first 60 of B, so it starts at output frame 90 -
  // 60 = 30 and the output has 90 + 90 - 60 = 120 frames.
  ASSERT_EQ(Run("render CrossFade " + Path("red.mkv") + " " + Path("blue.mkv") + " --codec ffv1 -o " +
                Path("xfade.mkv")).status, 0);
  const Decoded a = Decode("red.mkv"), b = Decode("blue.mkv"), out = Decode("xfade.mkv");
  // 90 + 90 frames overlapping by the 2 s span.
  ASSERT_EQ(out.frames.size(), 120u);
  EXPECT_EQ(out.info.width, 64);
  EXPECT_EQ(out.info.height, 48);
  EXPECT_EQ(out.info.fps.num, 30);
  EXPECT_EQ(out.info.fps.den, 1);
  // Sixty span frames have 59 steps between them, so the last one lies at 59/30 s and reaches p =
  // 1 exactly. Dividing by the full 2 s would end the fade short of B. The division is done in
  // double and then cast to float, because the comparison below allows no rounding difference.
  const float total = static_cast<float>(59.0 / 30.0);
  for (int k : {0, 1, 29, 58, 59}) {
    SCOPED_TRACE(k);
    const float p = static_cast<float>(k / 30.0) / total;
    // The first three bytes are pixel 0 in blue, green, red order. The last offset, 3 * 3071 =
    // 9213, is the blue byte of the final pixel in a 9216-byte frame, so a wrong row length would
    // show there.
    for (int byte : {0, 1, 2, 3 * (64 * 47 + 63)}) {
      EXPECT_EQ(out.frames[30 + k][byte], Blend(a.frames[30 + k][byte], b.frames[k][byte], p));
    }
  }
  // Outside the span each clip passes through.
  EXPECT_NEAR(out.frames[0][2], a.frames[0][2], 2);
  // Output frame 119 is B's frame 119 - 30 = 89, its last.
  EXPECT_NEAR(out.frames[119][0], b.frames[89][0], 2);
  // Audio: A's tone fades under B's silence, and lasts as long as the picture.
  ASSERT_EQ(out.audio.size(), 2u * 120 * 1600);
  // At 48 kHz and 30 fps a frame carries 1600 samples per channel, stored interleaved. A starts at
  // output sample 0, so the same index serves for out.audio and a.audio.
  const std::size_t mid = 2 * (30 + 30) * 1600;  // first sample of span frame 30
  const float pMid = static_cast<float>(30 / 30.0) / total;
  for (std::size_t i = mid; i < mid + 8; ++i) {
    // B adds nothing here because it is silent. The factor is fixed for the whole block of a
    // frame, about 1 - 30/59 = 0.49, and the cast drops the fraction toward zero.
    EXPECT_EQ(out.audio[i], static_cast<std::int16_t>(static_cast<double>(a.audio[i]) * (1.0 - static_cast<double>(pMid))));
  }
  // The last 30 frames, 90 to 119, come after the span and hold only B's silence.
  EXPECT_TRUE(std::all_of(out.audio.end() - 2 * 1600 * 30, out.audio.end(), [](std::int16_t s) { return s == 0; }));
}

TEST_F(RenderCli, FadesRunOverTheStartOrTheEndOfClipA) {
  ASSERT_EQ(Run("render FadeIn " + Path("red.mkv") + " --codec ffv1 -o " + Path("in.mkv")).status, 0);
  // The effect name is given in lower case here, so the lookup has to accept that spelling as well
  // as the capitals used elsewhere.
  ASSERT_EQ(Run("render videofadeout " + Path("red.mkv") + " --codec ffv1 -o " + Path("out.mkv")).status, 0);
  const Decoded a = Decode("red.mkv"), in = Decode("in.mkv"), out = Decode("out.mkv");
  ASSERT_EQ(in.frames.size(), 90u);
  ASSERT_EQ(out.frames.size(), 90u);
  auto black = [](const std::vector<std::uint8_t>& f) {
    return std::all_of(f.begin(), f.end(), [](std::uint8_t v) { return v == 0; });
  };
  EXPECT_TRUE(black(in.frames[0]));
  // Frame 1 has a factor of 1/59, so a red byte of 150 still comes out as 2: dark, but not black.
  EXPECT_FALSE(black(in.frames[1]));
  EXPECT_EQ(in.frames[59], a.frames[59]);  // the span's end: A in full
  // The fade out covers frames 30 to 89 of A, so its factor reaches zero on the very last frame.
  EXPECT_TRUE(black(out.frames[89]));
  EXPECT_EQ(out.frames[30], a.frames[30]);  // the span's start: A in full
  // The first 3200 values are the 1600 stereo pairs of frame 0, where the fade's factor is still
  // zero.
  EXPECT_TRUE(std::all_of(in.audio.begin(), in.audio.begin() + 3200, [](std::int16_t s) { return s == 0; }));
}

TEST_F(RenderCli, ClipBIsBroughtToTheSizeAndRateOfA) {
  ASSERT_EQ(Run("render VideoWipe " + Path("red.mkv") + " " + Path("small25.mkv") +
                " --set pattern=1 --codec ffv1 -o " + Path("wipe.mkv")).status, 0);
  // If B's 75 frames were taken one for one instead of being converted to A's rate, the output
  // would have 90 + 75 - 60 = 105 frames.
  const Decoded out = Decode("wipe.mkv");
  // B's 3 s at 25 fps are 90 frames at 30 fps.
  ASSERT_EQ(out.frames.size(), 120u);
  EXPECT_EQ(out.info.width, 64);
  EXPECT_EQ(out.info.height, 48);
  // Left to right at the span's middle: A (red) on the right, B on the left.
  const std::vector<std::uint8_t>& mid = out.frames[30 + 30];
  // Offset 3 * 63 is the last pixel of the first stored row; +2 is its red byte and +0 its blue.
  // The wide limits leave room for colour conversion.
  EXPECT_GT(mid[3 * 63 + 2], 150);
  EXPECT_LT(mid[3 * 63 + 0], 60);
}

TEST_F(RenderCli, StillImagesLastAsLongAsAsked) {
  BgrImage still;
  still.width = 16;
  still.height = 12;
  // Every byte is the same, so the picture is an even grey and whichever byte is checked later
  // must be 77.
  still.bytes.assign(3 * 16 * 12, 77);
  std::string error;
  ASSERT_TRUE(WriteImage(Path("still.png"), "still.png", still, &error)) << error;
  // At 30 fps the default of 5 s gives 150 frames, and --still 3 gives 90.
  const std::pair<std::string, std::size_t> cases[] = {{"", 150u}, {" --still 3", 90u}};
  for (const auto& [option, frames] : cases) {
    SCOPED_TRACE(option);
    // Both cases write still.mkv, so the second run would be refused without -y.
    const Result r = Run("render FadeOut " + Path("still.png") + option + " --codec ffv1 -y -o " + Path("still.mkv"));
    ASSERT_EQ(r.status, 0) << r.err;
    const Decoded out = Decode("still.mkv");
    ASSERT_EQ(out.frames.size(), frames);
    EXPECT_EQ(out.info.width, 16);
    EXPECT_EQ(out.frames[0][5], 77);  // before the span: the picture as it is
    EXPECT_TRUE(std::all_of(out.audio.begin(), out.audio.end(), [](std::int16_t v) { return v == 0; }));
  }
}

TEST_F(RenderCli, DefaultOutputIsH264AndAacInMp4) {
  // No codec is named, so the defaults apply. They are lossy, which is why the checks below look
  // at counts, size, rate and the presence of sound and not at bytes. B's 3 s again become 90
  // frames, giving 120 in all.
  ASSERT_EQ(Run("render crossfade " + Path("red.mkv") + " " + Path("small25.mkv") + " -o " +
                Path("xfade.mp4")).status, 0);
  const Decoded out = Decode("xfade.mp4");
  EXPECT_EQ(out.frames.size(), 120u);
  EXPECT_EQ(out.info.width, 64);
  EXPECT_TRUE(out.info.hasAudio);
  EXPECT_EQ(out.info.fps.num, 30);
}

TEST_F(RenderCli, BadInputGivesOneLineAndNoOutput) {
  struct Bad {
    const char* name;
    std::string args;
    // Text that must occur in the error line, so that a case cannot pass by failing for some other
    // reason.
    const char* message;
  };
  const std::string red = Path("red.mkv"), blue = Path("blue.mkv"), out = Path("bad.mkv");
  // Each command line has one thing wrong and is otherwise valid. A new case should keep to that,
  // or its message may depend on which check runs first.
  const Bad cases[] = {
      {"missing file", "render CrossFade " + Path("nowhere.mkv") + " " + blue + " -o " + out, "nowhere.mkv"},
      {"undecodable file", "render CrossFade " + Path("garbage.mp4") + " " + blue + " -o " + out, "garbage.mp4"},
      {"sound without a picture", "render CrossFade " + Path("tone.wav") + " " + blue + " -o " + out, "no picture"},
      {"zero-length clip", "render CrossFade " + Path("empty.mkv") + " " + blue + " -o " + out, "no frames"},
      {"clip shorter than the span", "render CrossFade " + Path("short.mkv") + " " + blue + " -o " + out, "shorter"},
      {"B missing for a two-clip effect", "render CrossFade " + red + " -o " + out, "two clips"},
      {"unknown effect", "render Sparkle " + red + " " + blue + " -o " + out, "Sparkle"},
      {"unknown setting", "render VideoWipe " + red + " " + blue + " --set bogus=1 -o " + out, "bogus"},
      {"bad setting value", "render VideoWipe " + red + " " + blue + " --set pattern=99 -o " + out, "pattern"},
      {"unknown option", "render CrossFade " + red + " " + blue + " --fast -o " + out, "--fast"},
      {"no output", "render CrossFade " + red + " " + blue, "-o"},
      {"unwritable output", "render CrossFade " + red + " " + blue + " -o " + Path("no/such/dir/x.mkv"), "no/such/dir"},
      {"lossless codec in mp4", "render CrossFade " + red + " " + blue + " --codec ffv1 -o " + Path("bad.mp4"), "mkv"},
      {"unknown codec", "render CrossFade " + red + " " + blue + " --codec vp9 -o " + out, "vp9"},
      {"bad crf", "render CrossFade " + red + " " + blue + " --crf 99 -o " + out, "crf"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Run(c.args);
    EXPECT_NE(r.status, 0);
    // Exactly one newline: the message is a single finished line, with no library log output
    // around it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Checked after each case, so that the trace names the command that left a file behind.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(Path("bad.mp4")));
    EXPECT_TRUE(NoLeftovers());
  }
}

// A termination is no Ctrl+C (which finishes the file, render_interrupt_test):
// the partial output goes.
TEST_F(RenderCli, TerminationRemovesThePartialOutput) {
  // Two clips of 300 frames with a 60-frame span make 540 output frames to encode at 640 x 480.
  MakeClip("long.mkv", "testsrc2", "", 640, 480, {30, 1}, 300);
  // A slow encoder keeps the render busy long after the interrupt comes.
  // The signal waits for the temporary file, however slowly a loaded
  // machine starts the host.
  const Result r = Run("render CrossFade " + Path("long.mkv") + " " + Path("long.mkv") +
                       " --preset veryslow -o " + Path("long-out.mp4") +
                       " & pid=$!; i=0; until ls -A '" + s_dir.string() +
                       "' | grep -q '[.]part$' || [ $i -ge 600 ]; do i=$((i+1)); sleep 0.05; done;"
                       " sleep 0.2; kill -TERM $pid; wait $pid; exit $?");
  // The shell passes on the status that wait reports for the renderer. Its polling loop gives up
  // after 600 turns of 0.05 s, about 30 s, and sends the signal even then.
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(fs::exists(Path("long-out.mp4")));
  EXPECT_TRUE(NoLeftovers());
}

// ---- frame ------------------------------------------------------------------

struct Images {
  // The pixels as they were written to disk, kept so that tests can compute the expected result.
  BgrImage a, b;
};

// Writes fa.png and fb.bmp into dir and returns their pixels. The pictures are 5 x 3, so a row has
// 15 bytes, which is not a multiple of four and makes BMP pad it.
Images SolidImages(const std::string& dir) {
  Images im;
  for (BgrImage* i : {&im.a, &im.b}) {
    i->width = 5;
    i->height = 3;
    i->bytes.resize(45);
  }
  // A runs from 10 up to 230 and B from 250 down to 118, so nothing wraps. No two bytes within a
  // picture are equal, so a swapped row or channel cannot go unnoticed.
  for (std::size_t i = 0; i < 45; ++i) {
    im.a.bytes[i] = static_cast<std::uint8_t>(10 + 5 * i);
    im.b.bytes[i] = static_cast<std::uint8_t>(250 - 3 * i);
  }
  std::string error;
  // EXPECT and not ASSERT, because the fatal form returns without a value and does not compile in
  // a function that returns one.
  EXPECT_TRUE(WriteImage(dir + "/fa.png", "fa.png", im.a, &error)) << error;
  EXPECT_TRUE(WriteImage(dir + "/fb.bmp", "fb.bmp", im.b, &error)) << error;
  return im;
}

// An effect that keeps a host frame past its call: the host says so in one
// line and fails, whether the call succeeded or not, instead of leaving the
// effect a frame that is gone.
TEST_F(RenderCli, AnEffectThatKeepsAHostFrameFailsTheRun) {
  SolidImages(s_dir.string());  // fa.png and fb.bmp
  struct Case {
    // Handed to the effect module through DRAVIK_HOLDING_EFFECT, to choose what it does with the
    // frame.
    const char* mode;
    std::string args;
    int status;
    const char* said;  // in the one line on standard error; null: nothing said
  };
  // Each case has its own output name, so none meets a file left by the one before.
  const Case cases[] = {
      {"release", "render CrossFade " + Path("red.mkv") + " " + Path("blue.mkv") + " --codec ffv1 -o " +
                      Path("held0.mkv"), 0, nullptr},
      {"keep", "render CrossFade " + Path("red.mkv") + " " + Path("blue.mkv") + " --codec ffv1 -o " +
                   Path("held1.mkv"), 1, "kept a reference to a host frame"},
      {"keep-and-fail", "render CrossFade " + Path("red.mkv") + " " + Path("blue.mkv") +
                            " --codec ffv1 -o " + Path("held2.mkv"), 1, "still held 1 reference(s)"},
      {"keep", "frame CrossFade --a " + Path("fa.png") + " --b " + Path("fb.bmp") + " --time 0.25 -o " +
                   Path("held.png"), 1, "kept a reference to a host frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + ": " + c.args);
    // An empty registry, so that the module named here serves the class.
    const Result r = Run(c.args, "DRAVIK_REGISTRY='" + Path("none.reg") + "' DRAVIK_MODULE='" +
                                     DRAVIK_HOLDING_EFFECT_PATH + "' DRAVIK_HOLDING_EFFECT=" + c.mode);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (!c.said) {
      EXPECT_EQ(r.err, "");
      continue;
    }
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // When the call fails as well, two lines are expected in place of one. Wrapping the literal in
    // std::string makes this a comparison of text, not of pointers.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.mode == std::string("keep-and-fail") ? 2 : 1)
        << r.err;
  }
}

TEST_F(RenderCli, FrameRunsOneCallExactly) {
  const Images im = SolidImages(s_dir.string());
  // Includes both ends of the 16-bit range, where a mix that overflowed would show.
  const std::vector<std::int16_t> wa = {1000, -1000, 32767, -32768, 5, -5};
  const std::vector<std::int16_t> wb = {-2000, 3000, 0, 0, 7};  // shorter: padded with silence
  std::string error;
  ASSERT_TRUE(WriteWav(Path("a.wav"), wa, {48000, 2}, &error));
  ASSERT_TRUE(WriteWav(Path("b.wav"), wb, {48000, 2}, &error));
  for (const char* out : {"f.png", "f.bmp"}) {
    SCOPED_TRACE(out);
    // Time 0.5 over a span of 2 gives p = 0.25. Both rounds write o.wav, hence -y.
    const Result r = RunFrame("CrossFade --a " + Path("fa.png") + " --b " + Path("fb.bmp") +
                              " --time 0.5 --span 2 -y -o " + Path(out) + " --audio-a " + Path("a.wav") +
                              " --audio-b " + Path("b.wav") + " --audio-out " + Path("o.wav"));
    ASSERT_EQ(r.status, 0) << r.err;
    BgrImage got;
    ASSERT_TRUE(ReadImage(Path(out), &got, &error)) << error;
    ASSERT_EQ(got.bytes.size(), 45u);
    // Byte 0 mixes 10 from A and 250 from B: 10 * 0.75 + 250 * 0.25 = 70.
    for (std::size_t i = 0; i < 45; ++i) EXPECT_EQ(got.bytes[i], Blend(im.a.bytes[i], im.b.bytes[i], 0.25f)) << i;
    std::vector<std::int16_t> wo;
    AudioFormat f;
    ASSERT_TRUE(ReadWav(Path("o.wav"), &wo, &f, &error)) << error;
    // The output is as long as A's block, whatever the length of B's.
    ASSERT_EQ(wo.size(), wa.size());
    for (std::size_t i = 0; i < wa.size(); ++i) {
      const double b = i < wb.size() ? wb[i] : 0;
      // The fraction is dropped toward zero: sample 4 is 7 * 0.25 + 5 * 0.75 = 5.5 and becomes 5,
      // and sample 5, with B padded, is -3.75 and becomes -3. The weights add up to 1, so the
      // result always fits 16 bits.
      EXPECT_EQ(wo[i], static_cast<std::int16_t>(static_cast<std::int32_t>(b * 0.25 + wa[i] * 0.75))) << i;
    }
  }
}

TEST_F(RenderCli, FrameDefaultsToTheEffectsDurationAndABlackOutput) {
  const Images im = SolidImages(s_dir.string());
  // Fade in halfway through its own 2 s.
  ASSERT_EQ(RunFrame("FadeIn --a " + Path("fa.png") + " --time 1 -o " + Path("half.png")).status, 0);
  BgrImage got;
  std::string error;
  ASSERT_TRUE(ReadImage(Path("half.png"), &got, &error));
  // Half of A by integer division: byte 1 is 15 and comes out as 7.
  for (std::size_t i = 0; i < 45; ++i) EXPECT_EQ(got.bytes[i], im.a.bytes[i] / 2) << i;
  // The overlay draws nothing, so the host's black frame is what comes out.
  ASSERT_EQ(RunFrame("Overlay --a " + Path("fa.png") + " --b " + Path("fb.bmp") + " --time 1 -o " +
                     Path("overlay.bmp")).status, 0);
  ASSERT_TRUE(ReadImage(Path("overlay.bmp"), &got, &error));
  EXPECT_TRUE(std::all_of(got.bytes.begin(), got.bytes.end(), [](std::uint8_t v) { return v == 0; }));
}

TEST_F(RenderCli, FrameRefusesBadInput) {
  // Gives the cases a valid fa.png, so that only the intended fault remains. One case also passes
  // it as audio, as a file that is no WAV.
  SolidImages(s_dir.string());
  const std::string out = Path("bad.png");
  const std::pair<std::string, const char*> cases[] = {
      {"CrossFade --time 1 -o " + out, "usage"},
      {"FadeIn --a " + Path("none.png") + " --time 1 -o " + out, "none.png"},
      {"FadeIn --a " + Path("garbage.mp4") + " --time 1 -o " + out, "garbage.mp4"},
      {"CrossFade --a " + Path("fa.png") + " --time soon -o " + out, "--time"},
      {"CrossFade --a " + Path("fa.png") + " --time 1 --span 0 -o " + out, "--span"},
      {"FadeIn --a " + Path("fa.png") + " --time 1 -o " + Path("bad.gif"), ".png or .bmp"},
      // The output's kind is checked before any input is read.
      {"FadeIn --a " + Path("none.png") + " --time 1 -o " + Path("bad.gif"), ".png or .bmp"},
      {"CrossFade --a " + Path("fa.png") + " --time 1 --audio-out " + Path("o.wav") + " -o " + out, "--audio-a"},
      {"FadeIn --a " + Path("fa.png") + " --time 1 --audio-a " + Path("fa.png") + " --audio-out " +
           Path("o2.wav") + " -o " + out, "WAV"},
      {"Nothing --a " + Path("fa.png") + " --time 1 -o " + out, "Nothing"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args);
    const Result r = RunFrame(args);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(Path("bad.gif")));
    // A failure while reading the sound must leave no sound file either. No other test here uses
    // the name o2.wav.
    EXPECT_FALSE(fs::exists(Path("o2.wav")));
    EXPECT_TRUE(NoLeftovers());
  }
}

}  // namespace
}  // namespace dravik::render
