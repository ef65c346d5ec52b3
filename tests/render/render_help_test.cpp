// What dravik-render tells its user: each command's help, the settings an
// effect takes, the list of effects, and errors that say what to do.
#include <gtest/gtest.h>

#include <sstream>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

struct Output {
  int status;
  std::string out, err;
};

class RenderHelp : public RenderCliFixture {
 protected:
  // Runs dravik-render with its standard output kept (Run drops it).
  static Output RunOut(const std::string& args) {
    const std::string outFile = Path("stdout.txt"), errFile = Path("stderr.txt");
    const std::string cmd = "DRAVIK_REGISTRY='" + Path("registry.reg") + "' '" DRAVIK_RENDER_PATH
                            "' " + args + " >'" + outFile + "' 2>'" + errFile + "'";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), Read(outFile), Read(errFile)};
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // `text` holds `start` followed by a space or the end of a line.
  static bool HasWord(const std::string& text, const std::string& start) {
    return text.find(start + " ") != std::string::npos || text.find(start + "\n") != std::string::npos;
  }
  // Lines wider than a terminal of 80 columns.
  static std::string TooWide(const std::string& text) {
    std::string wide;
    for (const auto& line : Lines(text))
      if (line.size() > 80) wide += line + "\n";
    return wide;
  }
};

TEST_F(RenderHelp, EveryCommandHasHelpWithAnExample) {
  // Each command with words its help must carry.
  const struct {
    const char* command;
    std::vector<const char*> words;
  } cases[] = {
      {"render",
       {"-o OUT", "-y, --overwrite", "--fit pad|crop|stretch", "--fps RATE", "--vcodec NAME",
        "--acodec NAME", "--preset P", "--crf N", "--bitrate RATE", "--format NAME", "-o -",
        "--codec h264|ffv1", "--still SECONDS", "--quiet", "--stats", "--set NAME=VALUE", "5 s",
        "30 fps", ".mkv"}},
      {"frame", {"--a IMAGE", "--b IMAGE", "--time SECONDS", "--span SECONDS", "-o IMAGE",
                 "-y, --overwrite", "--audio-a WAV", "--audio-b WAV", "--audio-out WAV"}},
      {"demo", {"--out DIR", "--quiet", "--stats", "reel.mp4", "contact-sheet.png"}},
      {"settings", {"--set NAME=VALUE"}},
      {"list", {"marked", "register"}},
      {"info", {"--icon FILE"}},
      {"register", {"MODULE", "DRAVIK_REGISTRY"}},
      {"unregister", {"MODULE"}},
  };
  for (const auto& c : cases) {
    for (const char* flag : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(c.command) + " " + flag);
      // Help wins over whatever else is on the line, a missing output too.
      const Output r = RunOut(std::string(c.command) + " " + flag + " --set x=1");
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out.rfind(std::string("usage: dravik-render ") + c.command, 0), 0u) << r.out;
      EXPECT_TRUE(HasWord(r.out, std::string("example:\n  dravik-render ") + c.command)) << r.out;
      EXPECT_NE(r.out.find("-h, --help"), std::string::npos);
      for (const char* w : c.words) EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << r.out;
      EXPECT_EQ(TooWide(r.out), "");
    }
  }
  // "help COMMAND" says the same.
  EXPECT_EQ(RunOut("help render").out, RunOut("render --help").out);
}

TEST_F(RenderHelp, TopLevelHelpAndUsageFitEightyColumns) {
  const Output help = RunOut("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* c : {"register", "unregister", "list", "info", "render", "frame", "demo", "settings"})
    EXPECT_TRUE(HasWord(help.out, std::string("\n  ") + c)) << c;
  EXPECT_EQ(TooWide(help.out), "");
  // Without a command: the same text on standard error, and status 2.
  const Output bare = RunOut("");
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.err, help.out);
  // A command used wrongly gives its usage in one line, and where to read more.
  for (const char* wrong : {"list extra", "info", "settings", "register a b"}) {
    const Output r = RunOut(wrong);
    EXPECT_EQ(r.status, 1) << wrong;
    EXPECT_EQ(r.err.rfind("dravik-render: usage: dravik-render ", 0), 0u) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(TooWide(r.err), "");
  }
  EXPECT_NE(RunOut("list extra").err.find("(see --help)"), std::string::npos);
}

TEST_F(RenderHelp, ListShowsAllSevenAndMarksTheTwoUnlisted) {
  ASSERT_EQ(RunOut("register").status, 0);
  const Output list = RunOut("list");
  ASSERT_EQ(list.status, 0) << list.err;
  int rows = 0, marked = 0;
  for (const auto& line : Lines(list.out)) {
    if (line.rfind("Video", 0) != 0) continue;
    ++rows;
    const bool mark = line.size() > 3 && line.compare(line.size() - 3, 3, "  *") == 0;
    marked += mark;
    const bool unlisted = line.rfind("VideoChromaKey ", 0) == 0 || line.rfind("VideoOverlay ", 0) == 0;
    EXPECT_EQ(mark, unlisted) << line;
  }
  EXPECT_EQ(rows, 7) << list.out;
  EXPECT_EQ(marked, 2) << list.out;
  EXPECT_NE(list.out.find("\n* not in the plug-in list"), std::string::npos) << list.out;
  EXPECT_EQ(TooWide(list.out), "");
  ASSERT_EQ(RunOut("unregister").status, 0);
}

}  // namespace
}  // namespace dravik::render
