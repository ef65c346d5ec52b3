// dravik-render and the files it writes: an input is never overwritten
// through any name, an existing output only with -y, a folder is no output,
// and what a killed run left beside an output goes while a live run's file
// stays. Every refusal comes before any work, in one line.
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The hidden temporary files beside `output` in the suite's folder.
std::vector<std::string> PartsOf(const fs::path& dir, const std::string& output) {
  std::vector<std::string> parts;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("." + output + ".", 0) == 0 && e.path().extension() == ".part") parts.push_back(name);
  }
  std::sort(parts.begin(), parts.end());
  return parts;
}

class RenderOutputs : public RenderCliFixture {
 protected:
  static void SetUpTestSuite() {
    RenderCliFixture::SetUpTestSuite();
    BgrImage image;
    image.width = 6;
    image.height = 4;
    image.bytes.assign(72, 120);
    std::string error;
    ASSERT_TRUE(WriteImage(Path("a.png"), "a.png", image, &error)) << error;
    ASSERT_TRUE(WriteImage(Path("b.bmp"), "b.bmp", image, &error)) << error;
    // Other names of the inputs.
    fs::create_symlink(Path("blue.mkv"), Path("blue-link.mkv"));
    fs::create_hard_link(Path("red.mkv"), Path("red-hard.mkv"));
    fs::create_symlink("b.bmp", Path("b-link.bmp"));
    fs::create_hard_link(Path("tone.wav"), Path("tone-hard.wav"));
    fs::create_directories(Path("sub"));
    fs::create_directories(Path("folder"));
    fs::create_directories(Path("folder.wav"));
  }
};

TEST_F(RenderOutputs, AnOutputThatIsAnInputIsRefusedThroughAnyName) {
  struct Case {
    std::string args;
    const char* input;  // as the one line names it
    const char* kept;   // the input file, which must stay as it was
  };
  const std::string render = "render CrossFade " + Path("red.mkv") + " " + Path("blue.mkv") + " --codec ffv1";
  const std::string frame = "frame CrossFade --a " + Path("a.png") + " --b " + Path("b.bmp") + " --time 1";
  const std::string sound = frame + " -o " + Path("f.png") + " --audio-a " + Path("tone.wav") +
                            " --audio-b " + Path("tone-hard.wav");
  const Case cases[] = {
      {render + " -o " + Path("red.mkv"), "input A", "red.mkv"},
      {render + " -o " + Path("sub/../red.mkv"), "input A", "red.mkv"},
      {render + " -o " + Path("blue-link.mkv"), "input B", "blue.mkv"},
      {render + " -o " + Path("red-hard.mkv") + " -y", "input A", "red.mkv"},
      {"render FadeIn " + Path("red.mkv") + " --overwrite -o " + Path("red.mkv"), "input A", "red.mkv"},
      {frame + " -y -o " + Path("a.png"), "input --a", "a.png"},
      {frame + " -o " + Path("b-link.bmp"), "input --b", "b.bmp"},
      {sound + " --audio-out " + Path("tone.wav"), "input --audio-a", "tone.wav"},
      {sound + " -y --audio-out " + Path("tone-hard.wav"), "input --audio-a", "tone.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string before = ReadAll(Path(c.kept));
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_TRUE(Contains(r.err, "is the same file as " + std::string(c.input))) << r.err;
    EXPECT_EQ(ReadAll(Path(c.kept)), before);
    EXPECT_FALSE(fs::exists(Path("f.png")));
    EXPECT_TRUE(NoLeftovers());
  }
  EXPECT_TRUE(fs::is_symlink(Path("blue-link.mkv")));
  EXPECT_TRUE(fs::is_symlink(Path("b-link.bmp")));
}

// Without -y an existing output stays, and the refusal comes before the
// inputs are read (the garbage input would fail otherwise); with -y or
// --overwrite it is replaced.
TEST_F(RenderOutputs, AnExistingOutputIsReplacedOnlyWhenAsked) {
  struct Case {
    std::string args;
    const char* existing;
    bool replaced;
  };
  const std::string garbageRender = "render CrossFade " + Path("garbage.mp4") + " " + Path("blue.mkv");
  const std::string render = "render CrossFade " + Path("red.mkv") + " " + Path("blue.mkv") + " --codec ffv1";
  const std::string garbageFrame = "frame CrossFade --a " + Path("garbage.mp4") + " --b " + Path("b.bmp") + " --time 1";
  const std::string frame = "frame FadeIn --a " + Path("a.png") + " --time 1";
  const std::string sound = frame + " --audio-a " + Path("tone.wav") + " --audio-out " + Path("old.wav");
  const Case cases[] = {
      {garbageRender + " -o " + Path("old.mkv"), "old.mkv", false},
      {render + " -o " + Path("old.mkv") + " -y", "old.mkv", true},
      {render + " --overwrite -o " + Path("old.mkv"), "old.mkv", true},
      {garbageFrame + " -o " + Path("old.png"), "old.png", false},
      {frame + " -o " + Path("old.png") + " -y", "old.png", true},
      {sound + " -o " + Path("new.png"), "old.wav", false},
      {sound + " -o " + Path("new.png") + " --overwrite", "old.wav", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    { std::ofstream(Path(c.existing)) << "older output"; }
    const Result r = Run(c.args);
    if (c.replaced) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(ReadAll(Path(c.existing)), "older output");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(Lines(r.err), 1) << r.err;
      EXPECT_TRUE(Contains(r.err, Path(c.existing) + " exists: add -y")) << r.err;
      EXPECT_EQ(ReadAll(Path(c.existing)), "older output");
      EXPECT_FALSE(fs::exists(Path("new.png")));
    }
    EXPECT_TRUE(NoLeftovers());
    fs::remove(Path(c.existing));
    fs::remove(Path("new.png"));
  }
}

TEST_F(RenderOutputs, AFolderIsNoOutput) {
  struct Case {
    std::string args;
    std::string said;  // in the one line
  };
  const std::string render = "render CrossFade " + Path("garbage.mp4") + " " + Path("blue.mkv");
  const std::string frame = "frame FadeIn --a " + Path("garbage.mp4") + " --time 1";
  const Case cases[] = {
      {render + " -o " + Path("folder"), Path("folder") + " is a folder"},
      {render + " -y -o " + Path("folder"), Path("folder") + " is a folder"},
      {render + " -o " + Path("new-folder/"), Path("new-folder/") + " is a folder"},
      {render + " -o " + s_dir.string(), s_dir.string() + " is a folder"},
      {frame + " -o " + Path("folder"), Path("folder") + " is a folder"},
      {frame + " -o " + Path("f.png") + " --audio-a " + Path("tone.wav") + " --audio-out " + Path("folder.wav"),
       Path("folder.wav") + " is a folder"},
      // A folder that is not there is said before the inputs are read, too.
      {render + " -o " + Path("new-folder/x.mkv"), "there is no folder " + Path("new-folder")},
      {render + " -o " + Path("plain-file/x.mkv"), "there is no folder " + Path("plain-file")},
      {frame + " -o " + Path("new-folder/f.png"), "there is no folder " + Path("new-folder")},
  };
  { std::ofstream(Path("plain-file")) << "a file, not a folder"; }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
    EXPECT_TRUE(fs::is_directory(Path("folder")));
    EXPECT_TRUE(fs::is_directory(Path("folder.wav")));
    EXPECT_FALSE(fs::exists(Path("new-folder")));
    EXPECT_FALSE(fs::exists(Path("f.png")));
    EXPECT_EQ(ReadAll(Path("plain-file")), "a file, not a folder");
    EXPECT_TRUE(NoLeftovers());
  }
  fs::remove(Path("plain-file"));
}

// The demo cannot tell its earlier outputs from a user's files: it replaces
// them only with -y, and refuses a folder among them, or a reel that is one
// of the clips it is made from, even with -y, before it writes anything.
TEST_F(RenderOutputs, TheDemoReplacesFilesOnlyWithOverwrite) {
  const std::string noModule = "DRAVIK_REGISTRY='" + Path("none.reg") + "' DRAVIK_MODULE='" + Path("none.so") + "'";
  struct Case {
    const char* dir;
    const char* folder;   // made a folder before the run
    const char* linked;   // made a link to clip-a.mp4 before the run
    const char* said;
    bool overwrite = true;
  };
  const Case cases[] = {
      // The clips are replaced; the run then fails for want of a module.
      {"demo-old", nullptr, nullptr, "none.so"},
      {"demo-user", nullptr, nullptr, "clip-a.mp4 exists: add -y to replace it", false},
      {"demo-folder", "reel.mp4", nullptr, "reel.mp4 is a folder"},
      {"demo-sheet-folder", "contact-sheet.png", nullptr, "contact-sheet.png is a folder"},
      {"demo-clip-folder", "clip-b.mp4", nullptr, "clip-b.mp4 is a folder"},
      {"demo-link", nullptr, "reel.mp4", "reel.mp4 is the same file as input clip A"},
  };
  const char* outputs[] = {"clip-a.mp4", "clip-b.mp4", "reel.mp4", "contact-sheet.png"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    const fs::path dir = s_dir / c.dir;
    fs::create_directories(dir);
    for (const char* name : outputs) {
      if (c.folder && std::string(name) == c.folder) {
        fs::create_directories(dir / name);
      } else if (c.linked && std::string(name) == c.linked) {
        fs::create_symlink("clip-a.mp4", dir / name);
      } else {
        std::ofstream(dir / name) << "older output";
      }
    }
    const Result r = Run("demo --out " + dir.string() + (c.overwrite ? " -y" : ""), noModule);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
    const bool refused = c.folder || c.linked || !c.overwrite;
    for (const char* name : {"clip-a.mp4", "clip-b.mp4"}) {
      if (c.folder && std::string(name) == c.folder) continue;
      EXPECT_EQ(ReadAll((dir / name).string()) == "older output", refused) << name;
    }
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".part");
  }
}


// One run is still going and another was killed when a third starts on the
// same output: the third removes the killed run's file and leaves the live
// one's, and the live run still finishes.
TEST_F(RenderOutputs, OnlyTheLeftoversOfKilledRunsAreRemoved) {
  const std::vector<std::string> args = {"render",   "CrossFade", Path("red.mkv"),    Path("blue.mkv"),
                                         "--codec", "ffv1",      "-o", Path("shared.mkv")};
  { std::ofstream(Path(".other.mkv.Ab12Cd.part")) << "another output's leftover"; }

  WaitingRun live(Path("none.reg"), Path("gate-live"), args);
  ASSERT_TRUE(live.WaitInsideSpan());
  const std::vector<std::string> liveParts = PartsOf(s_dir, "shared.mkv");
  ASSERT_EQ(liveParts.size(), 1u);
  WaitingRun killed(Path("none.reg"), Path("gate-killed"), args);
  ASSERT_TRUE(killed.WaitInsideSpan());
  EXPECT_EQ(killed.Kill(), 128 + SIGKILL);
  // The live run's file was left alone when the killed one began, and
  // SIGKILL gave the killed one no chance to remove its own.
  EXPECT_EQ(PartsOf(s_dir, "shared.mkv").size(), 2u);

  const Result r = Run("render CrossFade " + Path("red.mkv") + " " + Path("blue.mkv") +
                       " --codec ffv1 -o " + Path("shared.mkv"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(PartsOf(s_dir, "shared.mkv"), liveParts);
  EXPECT_EQ(ReadAll(Path(".other.mkv.Ab12Cd.part")), "another output's leftover");
  EXPECT_EQ(Decode("shared.mkv").frames.size(), 120u);  // the cross fade's 2 s span

  // Without -y the live run does not replace what the third one wrote.
  EXPECT_EQ(live.Finish(), 1);
  EXPECT_TRUE(PartsOf(s_dir, "shared.mkv").empty());
  EXPECT_EQ(Decode("shared.mkv").frames.size(), 120u);
  fs::remove(Path(".other.mkv.Ab12Cd.part"));
  EXPECT_TRUE(NoLeftovers());
}

// The output was not there when the run began, but another program made it
// while the run went on: only -y lets the run replace it at the end.
TEST_F(RenderOutputs, AnOutputMadeDuringTheRunIsReplacedOnlyWithY) {
  const struct {
    bool overwrite;
    int status;
    bool kept;
  } cases[] = {{false, 1, true}, {true, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.overwrite);
    std::vector<std::string> args = {"render", "CrossFade", Path("red.mkv"), Path("blue.mkv"),
                                     "--codec", "ffv1",     "-o",           Path("meanwhile.mkv")};
    if (c.overwrite) args.push_back("-y");
    fs::remove(Path("meanwhile.mkv"));
    fs::remove(Path("gate-meanwhile"));
    fs::remove(Path("gate-meanwhile.waiting"));
    WaitingRun run(Path("none.reg"), Path("gate-meanwhile"), args);
    ASSERT_TRUE(run.WaitInsideSpan());
    { std::ofstream(Path("meanwhile.mkv")) << "made meanwhile"; }
    EXPECT_EQ(run.Finish(), c.status);
    EXPECT_EQ(ReadAll(Path("meanwhile.mkv")) == "made meanwhile", c.kept);
    EXPECT_TRUE(PartsOf(s_dir, "meanwhile.mkv").empty());
  }
  fs::remove(Path("meanwhile.mkv"));
}

TEST_F(RenderOutputs, FrameRefusesWhatRenderRefuses) {
  struct Case {
    std::string args;
    const char* said;
  };
  const std::string out = " -o " + Path("refused.png");
  const std::string two = "frame CrossFade --a " + Path("a.png");
  const Case cases[] = {
      {two + " --time 1" + out, "CrossFade runs over two clips: give --a and --b"},
      {"frame VideoWipe --a " + Path("a.png") + " --time 1" + out, "VideoWipe runs over two clips"},
      {two + " --b " + Path("b.bmp") + " --time 1 --audio-a " + Path("tone.wav") + " --audio-out " +
           Path("refused.wav") + out,
       "give --audio-b with --audio-a"},
      {"frame FadeIn --a " + Path("a.png") + " --time 1 --audio-a " + Path("tone.wav") + " --audio-out " +
           Path("refused.mp3") + out,
       "--audio-out writes a WAV file"},
      {"frame FadeIn --a " + Path("garbage.mp4") + " --time 1 --audio-a " + Path("tone.wav") +
           " --audio-out " + Path("refused.WAVE") + out,
       "name ending in .wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 2);  // each a wrong command line
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
    for (const char* name : {"refused.png", "refused.wav", "refused.mp3", "refused.WAVE"})
      EXPECT_FALSE(fs::exists(Path(name))) << name;
    EXPECT_TRUE(NoLeftovers());
  }
  // A one-clip effect needs no B, for the picture or the sound.
  const Result fade = Run("frame FadeIn --a " + Path("a.png") + " --time 1 --audio-a " + Path("tone.wav") +
                          " --audio-out " + Path("fade.WAV") + " -o " + Path("fade.png"));
  EXPECT_EQ(fade.status, 0) << fade.err;
  EXPECT_EQ(fade.err, "");
  EXPECT_TRUE(fs::exists(Path("fade.WAV")));
}

// A time outside the span is the effect's own business: the frame is
// written, with one note.
TEST_F(RenderOutputs, FrameNotesATimeOutsideTheSpan) {
  struct Case {
    const char* time;
    bool noted;
  };
  const Case cases[] = {{"-0.5", true}, {"0", false}, {"2", false}, {"2.5", true}, {"100", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    const std::string out = Path(std::string("t") + c.time + ".bmp");
    const Result r = Run("frame FadeOut --a " + Path("a.png") + " --span 2 --time " + c.time + " -o " + out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(out));
    if (c.noted) {
      EXPECT_EQ(Lines(r.err), 1) << r.err;
      EXPECT_TRUE(Contains(r.err, "note: --time " + std::string(c.time) + " lies outside the span (0 to 2 s)"))
          << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

}  // namespace
}  // namespace dravik::render
