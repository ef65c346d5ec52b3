// What a user of the ffmpeg CLI reaches for: exit statuses that tell a
// wrong command line from a failed run, --version, "--" ending the options,
// and "did you mean" for a mistyped name.
#include <gtest/gtest.h>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

// These tests run the dravik-render binary as a shell user would and judge it by its exit status,
// its messages and the files it leaves. Most go through RunOut, which captures both output
// streams, or through the fixture's Run where standard error is enough. The table-driven tests
// pair an argument string with a fragment the message must contain, so wording around that
// fragment can change freely. Tests of the fixture share one folder, so each writes outputs under
// names of its own.
class RenderManners : public RenderCliFixture {
 protected:
  // Runs dravik-render keeping standard output too.
  static Result RunOut(const std::string& args, std::string* out) {
    // Every call reuses these two files and the shell's redirection truncates them, so both are
    // read back before RunOut returns.
    const std::string outFile = Path("stdout.txt"), errFile = Path("stderr.txt");
    // The arguments go in unquoted so that the shell splits them into words. A value with spaces
    // must bring its own quotes, as the "pattern=Circle From Centre" case does.
    const std::string cmd = "DRAVIK_REGISTRY='" + Path("registry.reg") + "' '" DRAVIK_RENDER_PATH "' " +
                            args + " >'" + outFile + "' 2>'" + errFile + "'";
    const int raw = std::system(cmd.c_str());
    *out = ReadAll(outFile);
    // The raw value is a wait status, not an exit code. A process ended by a signal is reported as
    // 128 plus the signal number, so a crash with SIGSEGV (11) gives 139 and cannot pass for the 1
    // or 2 the tests expect.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), ReadAll(errFile)};
  }
  static bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }
};

TEST_F(RenderManners, ExitStatusTellsAWrongCommandLineFromAFailedRun) {
  const std::string a = Path("red.mkv"), b = Path("blue.mkv"), out = " -o " + Path("status.mkv");
  // A row's text is matched anywhere in standard error. The argument strings are built at run time
  // because they hold paths in the test folder.
  const struct {
    std::string args;
    int status;
    const char* said;
  } cases[] = {
      // 2: the command line is wrong.
      {"help nonsense", 2, "unknown command 'nonsense'"},
      {"rendr", 2, "did you mean 'render'?"},
      {"render", 2, "usage: dravik-render render"},
      {"render CrossFade " + a + " " + b, 2, "render needs an output: -o OUT"},
      {"render CrossFade " + a + " " + b + " --frobnicate" + out, 2, "unknown option '--frobnicate'"},
      {"render CrossFade " + a + " " + b + " -o", 2, "-o needs a value"},
      {"render CrossFade " + a + " " + b + " --crf x" + out, 2, "--crf takes a whole number"},
      {"render CrossFade " + a + " " + b + " --crf -1" + out, 2, "--crf takes 0 (best) or more"},
      {"render CrossFade " + a + " " + b + " --fps 0" + out, 2, "--fps takes a frame rate"},
      {"render CrossFade " + a + " " + b + " --set speed=2" + out, 2, "unknown setting 'speed'"},
      {"render CrossFade " + a + " " + b + " --set duration=abc" + out, 2, "setting duration takes"},
      {"render CrossFade " + a + " " + b + " --set pattern=Spiral" + out, 2, "unknown setting 'pattern'"},
      {"render VideoWipe " + a + " " + b + " --set pattern=Spiral" + out, 2, "no entry 'Spiral'"},
      {"render NoSuchEffect " + a + " " + b + out, 2, "unknown effect 'NoSuchEffect'"},
      {"render CrossFade " + a + out, 2, "CrossFade runs over two clips: give A and B"},
      {"render FadeIn " + a + " " + b + out, 2, "FadeIn runs over clip A alone: give A without"},
      {"render CrossFade " + a + " " + b + " " + a + " " + a + out, 2, "usage: dravik-render render"},
      {"frame CrossFade --a x.png --time one -o x.png", 2, "--time takes a number of seconds"},
      {"settings", 2, "usage: dravik-render settings"},
      {"list extra", 2, "usage: dravik-render list"},
      {"info VideoWipe --icon " + Path("icon.png"), 2, "give a name ending in .bmp"},
      // 1: the run could not be done.
      {"render CrossFade " + Path("missing.mkv") + " " + b + out, 1, "missing.mkv"},
      {"render CrossFade " + Path("garbage.mp4") + " " + b + out, 1, "garbage.mp4"},
      {"render CrossFade " + a + " " + b + " -o " + Path("no-folder/x.mkv"), 1, "there is no folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string stdoutText;
    const Result r = RunOut(c.args, &stdoutText);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
  }
  // Checked once after the whole table: neither the refused command lines nor the failed runs may
  // leave an output behind. A failure here does not tell which row wrote the file.
  EXPECT_FALSE(fs::exists(Path("status.mkv")));
  EXPECT_FALSE(fs::exists(Path("icon.png")));
}

TEST_F(RenderManners, MistypedNamesGetTheirLikelyMeaning) {
  const std::string a = Path("red.mkv"), b = Path("blue.mkv"), out = " -o " + Path("typo.mkv");
  const struct {
    std::string args;
    const char* said;
  } cases[] = {
      {"render Crosfade " + a + " " + b + out, "unknown effect 'Crosfade' (did you mean 'CrossFade'?)"},
      {"render Wipe " + a + " " + b + out, "unknown effect 'Wipe' (did you mean 'VideoWipe'?)"},
      {"render CrossFade " + a + " " + b + out + " --ovewrite", "(did you mean '--overwrite'?)"},
      {"render CrossFade " + a + " " + b + out + " --set colour=#FF0000",
       "unknown setting 'colour' for CrossFade (did you mean 'color'?)"},
      {"render VideoWipe " + a + " " + b + out + " --set \"pattern=Circle From Centre\"",
       "(did you mean 'Circle From Center'?)"},
      {"settings Watermark --set preset=spinin", "(did you mean 'Spin In'?)"},
      // The output glued to -o, and -o given twice.
      {"render CrossFade " + a + " " + b + " -otypo.mkv", "unknown option '-otypo.mkv' (did you mean '-o typo.mkv'?)"},
      {"render CrossFade " + a + " " + b + out + out, "-o is given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::string stdoutText;
    const Result r = RunOut(c.args, &stdoutText);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
    // Exactly one newline means the suggestion is the entire message, with no usage text or second
    // complaint after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Nothing near: the known names are listed instead of a guess.
  std::string stdoutText;
  const Result far = RunOut("render Zzzzzzzzz " + a + " " + b + out, &stdoutText);
  EXPECT_TRUE(Contains(far.err, "(known: ")) << far.err;
  EXPECT_FALSE(Contains(far.err, "did you mean")) << far.err;
}

TEST_F(RenderManners, VenetianIsTakenBesideTheDialogsSpelling) {
  // The dialog's spelling, the corrected one in another letter case, and a number must all select
  // the same entry.
  for (const char* spelling : {"Horizontal Ventian Blind", "horizontal venetian blind", "8"}) {
    SCOPED_TRACE(spelling);
    std::string out;
    const Result r = RunOut(std::string("settings VideoWipe --set \"pattern=") + spelling + "\"", &out);
    EXPECT_EQ(r.status, 0) << r.err;
    // The settings are printed with the dialog's spelling whichever form was typed. The newline in
    // the expected text makes sure that the name ends there.
    EXPECT_TRUE(Contains(out, "pattern=Horizontal Ventian Blind\n")) << out;
  }
}

TEST_F(RenderManners, VersionNamesTheHostTheModuleAndFfmpeg) {
  std::string out;
  const Result r = RunOut("--version", &out);
  EXPECT_EQ(r.status, 0) << r.err;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(out.rfind("dravik-render ", 0), 0u) << out;
  EXPECT_TRUE(Contains(out, "module: plug-in version 1.")) << out;
  for (const char* lib : {"libavcodec ", "libavformat ", "libavfilter ", "libswscale ", "libavutil "})
    EXPECT_TRUE(Contains(out, lib)) << lib << "\n" << out;
}

TEST_F(RenderManners, DoubleDashEndsTheOptions) {
  // An input whose name starts with a dash, taken as a file after "--".
  fs::copy_file(Path("red.mkv"), Path("-y"), fs::copy_options::overwrite_existing);
  fs::copy_file(Path("blue.mkv"), Path("--help"), fs::copy_options::overwrite_existing);
  // The names must be relative to start with a dash, since a full path would start with a slash.
  // Hence the change of folder, and a command built here instead of through Run.
  const std::string cd = "cd '" + s_dir.string() + "' && ";
  const int raw = std::system((cd + "DRAVIK_REGISTRY=registry.reg '" DRAVIK_RENDER_PATH
                               "' render CrossFade --codec ffv1 -o dashed.mkv --quiet -- -y --help "
                               "2>dash-err.txt").c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0) << ReadAll(Path("dash-err.txt"));
  // Status 0 alone would not show that a render took place; a decodable output of 120 frames does.
  EXPECT_EQ(Decode("dashed.mkv").frames.size(), 120u);
}

// Seeded sources and deterministic encoders: a second run, elsewhere, writes
// the same bytes (small pictures, the same sections).
TEST_F(RenderManners, DemoWritesTheSameBytesOnEveryRun) {
  // Each run gets its own folder, so the second cannot overwrite the files it is compared with.
  for (const char* dir : {"demo-1", "demo-2"}) {
    const Result r = Run(std::string("demo --size 128x72 --out ") + Path(dir));
    ASSERT_EQ(r.status, 0) << r.err;
  }
  for (const char* name : {"clip-a.mp4", "clip-b.mp4", "reel.mp4", "contact-sheet.png"}) {
    SCOPED_TRACE(name);
    const std::string first = ReadAll(Path(std::string("demo-1/") + name));
    // Without a lower bound on the size, two empty files would count as equal.
    EXPECT_GT(first.size(), 1000u);
    // A plain truth test keeps a mismatch from printing whole binary files into the log.
    EXPECT_TRUE(first == ReadAll(Path(std::string("demo-2/") + name)));
  }
  const Result bad = Run("demo --size 100x -y --out " + Path("demo-1"));
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--size takes WIDTHxHEIGHT"), std::string::npos) << bad.err;
}

// --threads reaches the module (through DRAVIK_THREADS, set before it
// loads) and FFmpeg's decoders and encoder, and changes no byte.
TEST_F(RenderManners, ThreadsBoundEveryStageAndChangeNoByte) {
  // Returns the number of threads and hands back the module's note through the pointer. Because it
  // returns a value, it can use only the EXPECT macros; the ASSERT ones need a void function.
  auto tasks = [](const char* threads, std::string* waiting) {
    const std::string gate = Path(std::string("gate-threads-") + threads);
    std::vector<std::string> args = {"render", "CrossFade", Path("red.mkv"), Path("blue.mkv"), "--codec",
                                     "ffv1", "-y", "-o", Path("threads.mkv")};
    // An empty string leaves the option out altogether, which is how the default is tried.
    if (*threads) args.insert(args.end(), {"--threads", threads});
    WaitingRun run(Path("none.reg"), gate, args);
    EXPECT_TRUE(run.WaitInsideSpan());
    *waiting = ReadAll(gate + ".waiting");
    // The process's threads while the effect holds its first frame.
    std::size_t n = 0;
    // Linux lists one entry per thread in this folder. It must be read before Finish, while the
    // process is still held inside the span.
    for ([[maybe_unused]] const auto& t : fs::directory_iterator("/proc/" + std::to_string(run.Pid()) + "/task")) ++n;
    EXPECT_EQ(run.Finish(), 0);
    return n;
  };
  std::string one, eight, none;
  // The two runs follow one another, never overlap, as both write threads.mkv.
  const std::size_t withOne = tasks("1", &one), withEight = tasks("8", &eight);
  // Only the note matters here; the thread count without the option is not compared with anything.
  tasks("", &none);
  EXPECT_NE(one.find("DRAVIK_THREADS=1"), std::string::npos) << one;
  EXPECT_NE(eight.find("DRAVIK_THREADS=8"), std::string::npos) << eight;
  EXPECT_NE(none.find("DRAVIK_THREADS=unset"), std::string::npos) << none;
  // Only the order is checked, not exact totals, since the process may have threads besides those
  // the option governs.
  EXPECT_LT(withOne, withEight);

  for (const char* threads : {"1", "3"}) {
    ASSERT_EQ(Run(std::string("render VideoWipe ") + Path("small25.mkv") + " " + Path("red.mkv") +
                  " --codec ffv1 --threads " + threads + " -o " + Path(std::string("t") + threads + ".mkv"))
                  .status, 0);
  }
  // The reference render leaves --threads out, so the bounded runs are compared with the default
  // as well as, through it, with each other.
  ASSERT_EQ(Run("render VideoWipe " + Path("small25.mkv") + " " + Path("red.mkv") + " --codec ffv1 -o " +
                Path("tall.mkv")).status, 0);
  // FFV1 is lossless, so a single differing pixel would survive into the decoded frames compared
  // here.
  const Decoded all = Decode("tall.mkv");
  EXPECT_EQ(Decode("t1.mkv").frames, all.frames);
  EXPECT_EQ(Decode("t3.mkv").frames, all.frames);
  // Zero, a fraction, a word and a number that is too large: each must be refused as a wrong
  // command line.
  for (const char* bad : {"0", "1.5", "many", "300"}) {
    const Result r = Run("render FadeIn " + Path("red.mkv") + " --threads " + bad + " -o " + Path("tbad.mkv"));
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--threads takes"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace dravik::render
