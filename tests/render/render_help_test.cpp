// What dravik-render tells its user: each command's help, the settings an
// effect takes, the list of effects, and errors that say what to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "cli_fixture.h"

namespace dravik::render {
namespace {

// Runs dravik-render through the shell and checks what comes back: help pages, settings, the
// effect list, error lines and the progress bar. Most tests call RunOut, which sends both streams
// to files in the suite's folder and reads them back into this struct; Lines, HasWord and TooWide
// then take the text apart, and Settings turns it into a map. Those files have fixed names and
// each run overwrites them, so runs must follow one another. The registry file is shared by the
// runs too, so what one registers a later one sees until it is unregistered.
struct Output {
  int status;
  std::string out, err;
};

class RenderHelp : public RenderCliFixture {
 protected:
  // Hides the base's static function of the same name, and GoogleTest calls only this one, so the
  // base's setup has to be called by hand, before Path is used.
  static void SetUpTestSuite() {
    RenderCliFixture::SetUpTestSuite();
    // Text under a picture's name.
    std::ofstream(Path("fake.png")) << "not a picture";
    // A folder with a clip's extension: the name alone looks fine, so the error has to come from
    // what the path really is.
    fs::create_directories(Path("folder.mp4"));
  }

  // A setting as `settings` shows it: NAME=VALUE, then indented lines.
  struct Shown {
    // The lines in `about` are joined with their line breaks kept, so a test can look for text
    // that runs over several lines, such as a whole list of choices.
    std::string value, about;
  };
  // Returns the settings by name and hands the raw run back through `run`, so that callers can
  // also check the status and both streams.
  static std::map<std::string, Shown> Settings(const std::string& args, Output* run) {
    *run = RunOut("settings " + args);
    std::map<std::string, Shown> shown;
    std::string current;
    for (const auto& line : Lines(run->out)) {
      const auto eq = line.find('=');
      // Only a line starting in the first column opens a setting; an indented line with an equals
      // sign stays part of the description. The first equals sign splits, so a value may hold
      // another.
      if (!line.empty() && line[0] != ' ' && eq != std::string::npos) {
        current = line.substr(0, eq);
        shown[current].value = line.substr(eq + 1);
      } else if (!current.empty()) {
        // Text before the first setting is dropped, which is why "(Overlay has no settings)" gives
        // an empty map.
        shown[current].about += line + "\n";
      }
    }
    return shown;
  }

  // Runs dravik-render with its standard output kept (Run drops it).
  static Output RunOut(const std::string& args) {
    const std::string outFile = Path("stdout.txt"), errFile = Path("stderr.txt");
    // The assignment in front of the program sets the variable for that process alone. `args` goes
    // in unquoted so that the shell splits it into words; a caller must quote a value that holds
    // spaces or shell characters.
    const std::string cmd = "DRAVIK_REGISTRY='" + Path("registry.reg") + "' '" DRAVIK_RENDER_PATH
                            "' " + args + " >'" + outFile + "' 2>'" + errFile + "'";
    const int raw = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code, so it is unpacked here. A death by
    // signal becomes 128 plus its number, as shells report it: signal 11 gives 139, which no test
    // takes for an ordinary failure.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), Read(outFile), Read(errFile)};
  }
  // A file that cannot be opened reads as empty text, not as an error.
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Blank lines are kept as empty strings, which the scan of the option list needs to find its
  // end. A line break at the very end adds no extra line.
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
    // Gives back the offending lines rather than a flag, so that a failed comparison with ""
    // prints them. Exactly 80 bytes still passes.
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
      // rfind from position 0 can match only at the start, so nothing may come before the usage
      // line.
      EXPECT_EQ(r.out.rfind(std::string("usage: dravik-render ") + c.command, 0), 0u) << r.out;
      // The pattern spans a line break: the line right under the heading must run this same
      // command.
      EXPECT_TRUE(HasWord(r.out, std::string("example:\n  dravik-render ") + c.command)) << r.out;
      EXPECT_NE(r.out.find("-h, --help"), std::string::npos);
      for (const char* w : c.words) EXPECT_NE(r.out.find(w), std::string::npos) << w << "\n" << r.out;
      EXPECT_EQ(TooWide(r.out), "");
    }
  }
  // "help COMMAND" says the same.
  EXPECT_EQ(RunOut("help render").out, RunOut("render --help").out);
}

// Takes the options from the help text itself, so one added there is tried without an edit here.
// The exit status is not checked, since the runs are meant to fail later on their missing inputs;
// only the two complaints about options count.
TEST_F(RenderHelp, EveryOptionTheHelpNamesIsTaken) {
  // Each command with the arguments it needs to get past its option checks
  // (inputs that do not exist, so nothing runs).
  const std::string out = Path("options-out.mp4");
  const struct {
    const char* command;
    std::string positional;
    std::vector<std::pair<std::string, std::string>> required;
  } cases[] = {
      {"render", "CrossFade " + Path("missing-a.mkv") + " " + Path("missing-b.mkv"), {{"-o", out}}},
      {"frame", "CrossFade", {{"--a", Path("missing.png")}, {"--time", "0"}, {"-o", Path("o.png")}}},
      {"info", "NoSuchEffect", {}},
      {"settings", "NoSuchEffect", {}},
  };
  for (const auto& c : cases) {
    const Output help = RunOut(std::string(c.command) + " --help");
    const auto lines = Lines(help.out);
    auto at = std::find(lines.begin(), lines.end(), "options:");
    ASSERT_NE(at, lines.end()) << help.out;
    // The option list ends at the first blank line or at the end of the text.
    for (++at; at != lines.end() && !at->empty(); ++at) {
      if (at->rfind("  -", 0) != 0) continue;  // a continuation line
      // "  -o OUT, --output OUT  the file ..." : the forms of one option.
      std::string forms = at->substr(2, at->find("  ", 2) - 2);
      std::vector<std::string> names;
      // Splits the forms at their commas: "-o OUT, --output OUT" gives "-o OUT" and "--output
      // OUT". With no comma left, `end` is the length, and stepping two past it ends the loop.
      for (std::size_t from = 0; from < forms.size();) {
        std::size_t end = forms.find(", ", from);
        if (end == std::string::npos) end = forms.size();
        names.push_back(forms.substr(from, end - from));
        from = end + 2;
      }
      for (const auto& form : names) {
        const std::string name = form.substr(0, form.find(' '));
        // Help wins over the rest of the line, so trying it here would say nothing about the
        // option checks.
        if (name == "-h" || name == "--help") continue;
        // A space inside the form means a placeholder follows the name: "-o OUT" takes a value,
        // "-y" does not.
        const bool takesValue = form.find(' ') != std::string::npos;
        std::string args = std::string(c.command) + " " + c.positional;
        for (const auto& [option, value] : c.required) {
          bool same = false;
          // A required option is left out when any of its forms is the one being tried, so trying
          // --output does not also pass -o.
          for (const auto& n : names) same = same || n.substr(0, n.find(' ')) == option;
          if (!same) args += " " + option + " '" + value + "'";
        }
        // --set needs the NAME=VALUE shape, and an output needs a path in the suite's folder, or a
        // run could write a file called "1" in the working directory.
        const std::string value = name == "--set" ? "x=1" : name == "-o" || name == "--output" ? out : "1";
        args += " " + name + (takesValue ? " '" + value + "'" : "");
        SCOPED_TRACE(args);
        const Output r = RunOut(args);
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("needs a value"), std::string::npos) << r.err;
      }
    }
  }
  // Had any run got past its checks to rendering, this file could be there.
  EXPECT_FALSE(fs::exists(out));
}

// The reverse of the test above: each option in the usage must have its entry in the list.
TEST_F(RenderHelp, TheUsageNamesOnlyOptionsItsListHolds) {
  for (const char* command : {"render", "frame", "demo", "settings", "info", "register", "list"}) {
    SCOPED_TRACE(command);
    const Output help = RunOut(std::string(command) + " --help");
    const std::size_t optionsAt = help.out.find("\noptions:\n");
    ASSERT_NE(optionsAt, std::string::npos) << help.out;
    // The usage is everything up to the first blank line, however many lines it wraps over.
    const std::string usage = help.out.substr(0, help.out.find("\n\n"));
    const std::string list = help.out.substr(optionsAt);
    std::istringstream words(usage);
    for (std::string word; words >> word;) {
      // Brackets mark optional parts and cling to the words, so "[-y]" must become "-y" before it
      // is looked up.
      word.erase(std::remove_if(word.begin(), word.end(), [](char c) { return c == '[' || c == ']'; }),
                 word.end());
      if (word.size() < 2 || word[0] != '-') continue;
      // A name may open an entry or follow a comma, and what comes after it must end the word, so
      // a longer option cannot stand in for a shorter one. In "  -o OUT, --output OUT" the first
      // pattern finds -o and the third finds --output.
      EXPECT_TRUE(list.find("\n  " + word + " ") != std::string::npos ||
                  list.find("\n  " + word + ",") != std::string::npos ||
                  list.find(", " + word + " ") != std::string::npos ||
                  list.find(", " + word + "\n") != std::string::npos)
          << word << "\n" << help.out;
    }
  }
}

TEST_F(RenderHelp, TopLevelHelpAndUsageFitEightyColumns) {
  const Output help = RunOut("--help");
  EXPECT_EQ(help.status, 0);
  // The line break and two spaces in front keep the "unregister" row from passing for "register".
  for (const char* c : {"register", "unregister", "list", "info", "render", "frame", "demo", "settings"})
    EXPECT_TRUE(HasWord(help.out, std::string("\n  ") + c)) << c;
  EXPECT_EQ(TooWide(help.out), "");
  // Without a command: the same text on standard error, and status 2.
  const Output bare = RunOut("");
  // Status 2 means the command line was used wrongly; a run that fails on its inputs gives 1.
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.err, help.out);
  // A command used wrongly gives its usage in one line, and where to read more.
  for (const char* wrong : {"list extra", "info", "settings", "register a b"}) {
    const Output r = RunOut(wrong);
    EXPECT_EQ(r.status, 2) << wrong;
    EXPECT_EQ(r.err.rfind("dravik-render: usage: dravik-render ", 0), 0u) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(TooWide(r.err), "");
  }
  EXPECT_NE(RunOut("list extra").err.find("(see --help)"), std::string::npos);
}

TEST_F(RenderHelp, ListShowsAllSevenAndMarksTheTwoUnlisted) {
  // Fills the shared registry for `list` to read; the unregister at the end undoes it for the
  // tests that follow.
  ASSERT_EQ(RunOut("register").status, 0);
  const Output list = RunOut("list");
  ASSERT_EQ(list.status, 0) << list.err;
  int rows = 0, marked = 0;
  for (const auto& line : Lines(list.out)) {
    // Skips headings and the footnote, so only effect rows are counted.
    if (line.rfind("Video", 0) != 0) continue;
    ++rows;
    // The length is checked first because size() is unsigned: on a shorter line size() - 3 would
    // wrap and compare would throw.
    const bool mark = line.size() > 3 && line.compare(line.size() - 3, 3, "  *") == 0;
    marked += mark;
    // The space after each name makes it match as a whole word.
    const bool unlisted = line.rfind("VideoChromaKey ", 0) == 0 || line.rfind("VideoOverlay ", 0) == 0;
    EXPECT_EQ(mark, unlisted) << line;
  }
  EXPECT_EQ(rows, 7) << list.out;
  EXPECT_EQ(marked, 2) << list.out;
  EXPECT_NE(list.out.find("\n* not in the plug-in list"), std::string::npos) << list.out;
  EXPECT_EQ(TooWide(list.out), "");
  ASSERT_EQ(RunOut("unregister").status, 0);
}

TEST_F(RenderHelp, SettingsShowChoicesRangesDefaultsAndValues) {
  std::vector<const char*> patterns;
  // Compared character by character, and the place in the array gives the number, so order and
  // spelling must both match what the program prints.
  const char* names[] = {"Left To Right", "Right To Left", "Top To Bottom", "Bottom To Top",
                         "Circle From Center", "Circle To Center", "Checkerboard",
                         "Horizontal Ventian Blind", "Vertical Ventian Blind", "Horizontal Part",
                         "Vertical Part", "Clockwise Dial", "Counter-CW Dial"};
  std::vector<std::string> patternLines;
  for (int i = 0; i < 13; ++i) {
    char line[64];
    // The number is right-aligned in six columns and counts from 1, so index 0 gives "     1  Left
    // To Right".
    std::snprintf(line, sizeof line, "%6d  %s\n", i + 1, names[i]);
    patternLines.push_back(line);
  }
  // The value follows what --set asked for while the default stays put: pattern=5 shows the fifth
  // name, Circle From Center, over "default Left To Right".
  const struct {
    std::string args, name, value;
    std::vector<std::string> about;  // each found in the lines below NAME=VALUE
  } cases[] = {
      {"VideoWipe", "pattern", "Left To Right", patternLines},
      {"VideoWipe", "pattern", "Left To Right", {"default Left To Right"}},
      {"VideoWipe --set pattern=5", "pattern", "Circle From Center", {"default Left To Right"}},
      {"VideoWipe --set duration=0.5", "duration", "0.500000", {"default 2.000000"}},
      {"Watermark", "preset", "Watermark Logo",
       {"     0  Watermark Logo\n     1  Spin In\n     2  Spin Out\n     3  Shrink to Center\n"
        "     4  Grow from Center\n",
        "default Watermark Logo"}},
      {"Watermark --set alpha2=0.25", "alpha2", "0.250000", {"from 0 to 1", "default 0.500000"}},
      {"Watermark", "total_duration", "5.000000", {"from 0 to 10800", "default 5.000000"}},
      {"Watermark", "fade_duration", "3.000000", {"from 0 to total_duration", "default 3.000000"}},
      {"Watermark", "rotationx", "0", {"no range", "default 0"}},
      // Which way a placement is measured.
      {"Watermark", "center1y", "0.100000", {"from 0 to 1", "0 is the bottom, 1 the top"}},
      {"Watermark", "center2x", "0.900000", {"0 is the left edge, 1 the right edge"}},
      // A preset changes the fields it sets, not their defaults.
      {"Watermark --set preset=2", "second_is_primary", "1", {"0 or 1", "default 0"}},
      {"CrossFade --set duration=3", "duration", "3.000000", {"default 2.000000"}},
      {"FadeIn --set color=#102030", "color", "#102030", {"#RRGGBB", "default #000000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args + ": " + c.name);
    Output run;
    const auto shown = Settings(c.args, &run);
    ASSERT_EQ(run.status, 0) << run.err;
    // Stops here if the setting is missing, since at() below would throw.
    ASSERT_TRUE(shown.count(c.name)) << run.out;
    EXPECT_EQ(shown.at(c.name).value, c.value);
    for (const auto& a : c.about) EXPECT_NE(shown.at(c.name).about.find(a), std::string::npos) << a;
    EXPECT_EQ(TooWide(run.out), "");
  }
  Output none;
  EXPECT_TRUE(Settings("Overlay", &none).empty());
  EXPECT_EQ(none.out, "(Overlay has no settings)\n");
}

TEST_F(RenderHelp, ClampingMessagesNameTheSettingTheRangeAndWhatToType) {
  // The dialog's notice is said in the host's words, not repeated.
  const std::string box = "";
  // `err` is the whole of standard error, so an extra line fails as a missing one does. Limits are
  // inclusive: in the last case alpha1 is 1, its maximum, and fade_duration is 5, equal to the
  // default total, so nothing is said.
  const struct {
    std::string sets, err;
  } cases[] = {
      {"--set alpha1=7",
       box + "dravik-render: setting alpha1: 7 is outside its range 0 to 1, so the dialog stored 1; "
             "type --set alpha1=VALUE with VALUE from 0 to 1\n"},
      // Two in one press of OK, in the dialog's order.
      {"--set scale1=-0.2 --set alpha2=1.5",
       box + "dravik-render: setting alpha2: 1.5 is outside its range 0 to 1, so the dialog stored 1; "
             "type --set alpha2=VALUE with VALUE from 0 to 1\n" +
       box + "dravik-render: setting scale1: -0.2 is outside its range 0 to 1, so the dialog stored 0; "
             "type --set scale1=VALUE with VALUE from 0 to 1\n"},
      // The fade duration was not typed; the lower total clamps it, and the
      // line says so from the typed setting's side.
      {"--set total_duration=2",
       box + "dravik-render: setting total_duration 2 is below fade_duration (3, not typed), so the "
             "dialog stored fade_duration=2; type --set fade_duration=VALUE with VALUE from 0 to 2 "
             "for another\n"},
      {"--set total_duration=20000 --set fade_duration=1",
       box + "dravik-render: setting total_duration: 20000 is outside its range 0 to 10800, so the "
             "dialog stored 10800; type --set total_duration=VALUE with VALUE from 0 to 10800\n"},
      {"--set alpha1=1 --set fade_duration=5", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sets);
    Output run;
    Settings("Watermark " + c.sets, &run);
    // Clamping is reported but is not a failure.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(RenderHelp, ErrorsSayWhatToDo) {
  const std::string out = Path("errors-out.mp4");
  const std::string a = Path("short.mkv"), b = Path("blue.mkv");  // 1 s and 3 s at 30 fps
  // Each message is matched in part, and its numbers follow from the clips: at 30 fps two frames
  // last 2/30 s, hence 0.0666667, and a 1 s clip allows a span of at most 1 s.
  const struct {
    std::string args, message;
  } cases[] = {
      {"render CrossFade " + a + " " + b,
       "clip A (1 s) is shorter than the effect's span (2 s); give a span of at most 1 s with "
       "--set duration=SECONDS, or longer clips"},
      {"render CrossFade " + b + " " + a,
       "clip B (1 s) is shorter than the effect's span (2 s); give a span of at most 1 s with "
       "--set duration=SECONDS"},
      {"render FadeOut " + a + " --set duration=1.5", "at most 1 s with --set duration=SECONDS"},
      {"render Watermark " + a + " " + b, "at most 1 s with --set total_duration=SECONDS"},
      {"render Overlay " + a + " " + b, "this effect's span is fixed, so give longer clips"},
      {"render CrossFade " + b + " " + b + " --set duration=0.01",
       "shorter than two frames; give a span of at least 0.0666667 s with --set duration=SECONDS"},
      {"render FadeIn " + Path("fake.png"), Path("fake.png") + " is not a picture FFmpeg can read"},
      {"render FadeIn " + Path("garbage.mp4"),
       Path("garbage.mp4") + " is damaged or is not a video or picture FFmpeg can read"},
      {"render FadeIn " + Path("missing.mp4"), Path("missing.mp4") + " does not exist"},
      {"render FadeIn " + Path("folder.mp4"), Path("folder.mp4") + " is a folder, not a clip"},
      {"frame FadeIn --a " + Path("fake.png") + " --time 0", "fake.png is not a picture FFmpeg can read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // frame writes a picture.
    const std::string to = c.args.rfind("frame", 0) == 0 ? Path("errors-out.png") : out;
    const Result r = Run(c.args + " -o " + to);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Exactly one line, so messages from the libraries underneath may not leak through either.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Also keeps the cases apart, as they share these output paths.
    EXPECT_FALSE(fs::exists(to));
  }
  // The longest span named fits.
  const Result fits = Run("render CrossFade " + a + " " + b + " --set duration=1 -o " + out);
  EXPECT_EQ(fits.status, 0) << fits.err;
  // 30 frames of A and 90 of B overlap for a span of 30, which leaves 90.
  EXPECT_EQ(Decode("errors-out.mp4").frames.size(), 90u);
}

TEST_F(RenderHelp, ProgressOnANarrowTerminalNeverWrapsAndKnowsItsTotal) {
  // A terminal of 40 columns, made by script(1): the bar draws only on one.
  const std::string log = Path("tty.log"), out = Path("tty-out.mkv");
  // The width is set inside the terminal that script makes, before the program starts and can ask
  // for it.
  const std::string inner = "stty cols 40; DRAVIK_REGISTRY='" + Path("registry.reg") + "' '" DRAVIK_RENDER_PATH
                            "' render CrossFade '" + Path("red.mkv") + "' '" + Path("blue.mkv") + "' -o '" +
                            out + "' --codec ffv1";
  // -e passes on the command's exit status, without which the check below would miss a failed
  // render; -q leaves out script's own start and end messages.
  const std::string cmd = "script -qec \"" + inner + "\" '" + log + "' >/dev/null 2>&1 </dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << Read(log);
  const std::size_t frames = Decode("tty-out.mkv").frames.size();
  ASSERT_EQ(frames, 120u);
  int bars = 0;
  std::string segment;
  // The bar redraws itself after a carriage return, so that ends a segment as a line break does.
  // The added line break flushes the last one.
  for (char ch : Read(log) + "\n") {
    if (ch != '\r' && ch != '\n') {
      segment += ch;
      continue;
    }
    if (segment.rfind("[", 0) == 0) {
      ++bars;
      // One less than the 40 columns, as writing in the last one can make a terminal wrap.
      EXPECT_LE(segment.size(), 39u) << segment;
      // The first line drawn already has the whole total.
      EXPECT_NE(segment.find("/" + std::to_string(frames) + " "), std::string::npos) << segment;
    }
    segment.clear();
  }
  EXPECT_GE(bars, 2);  // the first update and the last
}

}  // namespace
}  // namespace dravik::render
