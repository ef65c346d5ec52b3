// dravik-render register, unregister, list and info, run as a user runs
// them, against a registry in a temporary directory.
#include <sys/wait.h>

#include <cstdlib>

#include "module_fixture.h"

namespace dravik::testing {
namespace {

// The status stays -1 unless the command exited normally, so such a run matches neither success
// nor an expected error status.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Each test gets its own directory and registry file. The command inherits the environment set
// here, and DRAVIK_MODULE is cleared so that a value from the caller's shell cannot choose another
// module.
class RenderRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = MakeTempDir("render");
    ::setenv("DRAVIK_REGISTRY", (m_dir / "registry.reg").c_str(), 1);
    ::unsetenv("DRAVIK_MODULE");
  }
  void TearDown() override {
    // With an error code, a failed clean-up is ignored instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  // The arguments are shell text, so callers quote their own paths. Both output files are
  // overwritten by the next call, which is why their contents are read into the result here.
  Outcome Render(const std::string& args) {
    const auto out = m_dir / "out.txt", err = m_dir / "err.txt";
    const std::string command = std::string("'") + DRAVIK_RENDER_PATH + "' " + args + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    Outcome r;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code: on Linux an exit with 1 arrives as 256
    // and is unpacked to 1.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(out);
    r.err = ReadFile(err);
    return r;
  }
  std::filesystem::path m_dir;
};

// Counts line ends, not lines: "a\nb" gives 1, so a last line without its newline is not counted.
std::size_t Lines(const std::string& s) {
  std::size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

TEST_F(RenderRegistryTest, RegisterThenListAndUnregister) {
  const Outcome before = Render("list");
  EXPECT_EQ(before.status, 1);
  EXPECT_NE(before.err.find("no plug-ins are registered"), std::string::npos) << before.err;
  EXPECT_EQ(Lines(before.err), 1u);

  const Outcome reg = Render("register");
  ASSERT_EQ(reg.status, 0) << reg.err;
  // No module was named, so the path reported must be that of the built module.
  EXPECT_NE(reg.out.find(DRAVIK_MODULE_PATH), std::string::npos);

  const Outcome list = Render("list");
  ASSERT_EQ(list.status, 0) << list.err;
  // The heading, the five listed effects, the two unlisted ones (marked) and
  // a blank line and two of footnote.
  EXPECT_EQ(Lines(list.out), 11u) << list.out;
  // Each row is matched with its padding and its line end. A listed effect therefore fails if it
  // carries the star, and an unlisted one fails without it.
  for (const char* row : {"VideoCrossFade   CrossFade    Video Cross Fade     two clips  1.0.0\n",
                          "VideoFadeIn      FadeIn       Video Fade In        one clip   1.0.0\n",
                          "VideoWipe        VideoWipe    Video Wipe           two clips  1.0.0\n",
                          "VideoWatermark   Watermark    Video Watermark      two clips  1.0.0\n",
                          "VideoChromaKey   ChromaKey    Video Chroma Key     two clips  1.0.0  *\n",
                          "VideoOverlay     Overlay      Video Overlay        two clips  1.0.0  *\n"}) {
    EXPECT_NE(list.out.find(row), std::string::npos) << row << "\n" << list.out;
  }

  ASSERT_EQ(Render("unregister").status, 0);
  EXPECT_EQ(Render("list").status, 1);
}

TEST_F(RenderRegistryTest, RegisterFailsWhenTheModulePathCannotBeStored) {
  // The registry file holds no line break in a value, and the module's
  // path is the value of every class's server key.
  const auto folder = m_dir / "new\nline";
  std::filesystem::create_directories(folder);
  const auto module = folder / "dravik.so";
  std::filesystem::copy_file(DRAVIK_MODULE_PATH, module);
  // The single quotes carry the line break through the shell as part of one argument.
  const Outcome reg = Render("register '" + module.string() + "'");
  EXPECT_EQ(reg.status, 1) << reg.err;
  EXPECT_NE(reg.err.find("DllRegisterServer of "), std::string::npos) << reg.err;
  EXPECT_NE(reg.err.find("\\InprocServer32 could not be stored: it holds a line break"), std::string::npos)
      << reg.err;
  // The failed registration must leave nothing behind that the list command would show.
  const Outcome list = Render("list");
  EXPECT_EQ(list.status, 1);
  EXPECT_NE(list.err.find("no plug-ins are registered"), std::string::npos) << list.err;
}

TEST_F(RenderRegistryTest, InfoTellsTheIdentityAndSavesTheIcon) {
  ASSERT_EQ(Render("register").status, 0);
  const auto icon = m_dir / "wipe.bmp";
  // The name is given in lower case on purpose: "videowipe" has to find VideoWipe.
  const Outcome info = Render("info videowipe --icon '" + icon.string() + "'");
  ASSERT_EQ(info.status, 0) << info.err;
  for (const char* line : {"short name:   VideoWipe", "full name:    Video Wipe",
                           "description:  Transition from one video to another",
                           "company:      Tamberlin Inc.",
                           "company id:   {0285711C-0ADE-11D4-831C-00C04FA149F1}",
                           "product id:   {0285811C-0ADE-11D4-831C-00C04FA149F1}",
                           "type:         two clips {028560E1-0ADE-11D4-831C-00C04FA149F1}",
                           "version:      1.0.0", "icon:         80 x 60 pixels"}) {
    EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
  }
  const std::string bmp = ReadFile(icon);
  // A bitmap file starts with a 14-byte file header and a 40-byte information header, 54 bytes
  // together, so anything larger also holds data after them.
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
}

TEST_F(RenderRegistryTest, InfoWorksWithoutRegistrationThroughTheBuiltModule) {
  // The registry is empty and no module is set, so the answer can only come from the built module.
  // The effect is asked for by its short name here, without "Video".
  const Outcome info = Render("info CrossFade");
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("full name:    Video Cross Fade"), std::string::npos) << info.out;
}

TEST_F(RenderRegistryTest, ErrorsAreOneLineAndAFailingStatus) {
  struct Case {
    const char* args;
    const char* message;
  };
  // Covers an unknown name, a missing argument, an effect without an icon, a module that cannot be
  // loaded and a surplus argument. Only a non-zero status is required, but the message must be
  // exactly one line.
  const Case cases[] = {
      {"info NoSuchEffect", "unknown effect 'NoSuchEffect'"},
      {"info", "usage: dravik-render info"},
      {"info ChromaKey --icon x.bmp", "no icon"},
      {"register /nonexistent/dravik.so", "cannot load the module /nonexistent/dravik.so"},
      {"list extra", "usage: dravik-render list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome r = Render(c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace dravik::testing
