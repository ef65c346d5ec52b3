// dravik-render settings and --set, run as a user runs them: the built
// program, the built module, and the dialogs filled in through automation.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Checks what the program's settings command prints and returns for each effect. Settings builds
// one shell command, runs it to its end with both output streams sent to files in the test's own
// directory, reads the files back and splits the NAME=VALUE lines into a map. The tests then
// compare that map, the exit status and the error text with tables of cases. Every call starts a
// new process, so no value set by one run reaches the next, and a test can fetch the defaults with
// a second call.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> values;
};

// Makes one shell word of any text. Inside single quotes the shell treats only the quote itself
// specially, so each one closes the word, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Without this, "pattern=Circle From Center" would reach the program as three
// arguments.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A file that cannot be opened gives an empty string, the same as an empty file. Appending by
// count keeps zero bytes in the text.
std::string ReadAll(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

class RenderSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/dravik-settings-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_dir = dir;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the two captured files go first.
    std::remove((m_dir + "/out").c_str());
    std::remove((m_dir + "/err").c_str());
    rmdir(m_dir.c_str());
  }

  Outcome Settings(const std::string& effect, const std::vector<std::string>& sets) {
    // An empty registry: the program reaches the module it was built with.
    std::string command = "DRAVIK_REGISTRY=" + Quote(m_dir + "/registry") + " " +
                          Quote(DRAVIK_RENDER) + " settings " + Quote(effect);
    // The order of the sets is kept, because the cases with a repeated name depend on which value
    // comes last.
    for (const auto& s : sets) command += " --set " + Quote(s);
    command += " >" + Quote(m_dir + "/out") + " 2>" + Quote(m_dir + "/err");
    Outcome run;
    const int raw = std::system(command.c_str());
    // A status of -1 stands for a run that did not end by exiting, which keeps it apart from every
    // real exit code.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadAll(m_dir + "/out");
    run.err = ReadAll(m_dir + "/err");
    std::size_t at = 0;
    while (at < run.out.size()) {
      const std::size_t end = run.out.find('\n', at);
      // On a last line without a newline, end is npos and the count is huge; substr cuts it to
      // what is left, and the step below then moves to the end of the text and stops the loop.
      const std::string line = run.out.substr(at, end - at);
      // The split is at the first '=', so a value may hold more of them. A line without one is
      // left out of the map but stays in out.
      if (const auto eq = line.find('='); eq != std::string::npos)
        run.values[line.substr(0, eq)] = line.substr(eq + 1);
      at = end == std::string::npos ? run.out.size() : end + 1;
    }
    return run;
  }

  std::string m_dir;
};

using Values = std::map<std::string, std::string>;

TEST_F(RenderSettings, ShowsEveryEffectsSettingsFromItsDialog) {
  const Values fade = {{"duration", "2.000000"}, {"color", "#000000"}};
  const struct {
    const char* effect;
    Values expected;
  } cases[] = {
      {"CrossFade", fade},
      {"FadeIn", fade},
      {"VideoFadeOut", fade},
      {"VideoWipe", {{"duration", "2.000000"}, {"pattern", "Left To Right"}}},
      {"Watermark",
       {{"preset", "Watermark Logo"}, {"customize", "0"},          {"alpha1", "0.000000"},
        {"alpha2", "0.500000"},       {"scale1", "0.250000"},      {"scale2", "0.250000"},
        {"center1x", "0.900000"},     {"center1y", "0.100000"},    {"center2x", "0.900000"},
        {"center2y", "0.100000"},     {"rotationx", "0"},          {"rotationy", "0"},
        {"fade_duration", "3.000000"}, {"total_duration", "5.000000"},
        {"second_is_primary", "0"}}},
      {"Overlay", {}},
  };
  for (const auto& c : cases) {
    const Outcome run = Settings(c.effect, {});
    EXPECT_EQ(run.status, 0) << c.effect << ": " << run.err;
    // Whole maps are compared, so a setting too many fails as well as a wrong value. Overlay has
    // to succeed with an empty map: having no settings is an error only when one is set.
    EXPECT_EQ(run.values, c.expected) << c.effect;
  }
}

TEST_F(RenderSettings, EverySetChangesWhatTheEffectHolds) {
  // Numbers for the two lists count differently. A pattern number starts at 1, so 9 is the ninth
  // name, Vertical Ventian Blind; a preset number starts at 0, so 2 is the third preset, Spin Out.
  const struct {
    const char* effect;
    std::vector<std::string> sets;
    Values expected;  // these entries, the others as the defaults
    bool presetChosen = false;  // a preset replaces every value: check only these
  } cases[] = {
      {"CrossFade", {"duration=3.5"}, {{"duration", "3.500000"}}},
      {"FadeIn", {"color=#FF8000"}, {{"color", "#FF8000"}}},
      // The colour is chosen before the duration is typed, so both hold.
      {"FadeOut", {"duration=0.25", "color=#0000ff"}, {{"duration", "0.250000"}, {"color", "#0000FF"}}},
      {"VideoWipe", {"duration=-1"}, {{"duration", "-1.000000"}}},
      {"VideoWipe", {"pattern=Circle From Center"}, {{"pattern", "Circle From Center"}}},
      {"VideoWipe", {"pattern=counter-cw dial"}, {{"pattern", "Counter-CW Dial"}}},
      {"VideoWipe", {"pattern=9"}, {{"pattern", "Vertical Ventian Blind"}}},
      {"Watermark", {"preset=Spin In"},
       {{"preset", "Spin In"}, {"total_duration", "3.000000"}, {"rotationy", "2"}}, true},
      {"Watermark", {"preset=2"},
       {{"preset", "Spin Out"}, {"second_is_primary", "1"}, {"customize", "1"}}, true},
      {"Watermark", {"preset=shrink to center", "alpha2=0.25"},
       {{"preset", "Shrink to Center"}, {"alpha2", "0.250000"}, {"alpha1", "1.000000"}}, true},
      {"Watermark", {"customize=1"}, {{"customize", "1"}}},
      {"Watermark",
       {"alpha1=0.1", "alpha2=0.2", "scale1=0.3", "scale2=0.4", "center1x=0.5", "center1y=0.6",
        "center2x=0.7", "center2y=0.8", "rotationx=-2", "rotationy=4", "fade_duration=1.5",
        "total_duration=7", "second_is_primary=1"},
       {{"alpha1", "0.100000"}, {"alpha2", "0.200000"}, {"scale1", "0.300000"},
        {"scale2", "0.400000"}, {"center1x", "0.500000"}, {"center1y", "0.600000"},
        {"center2x", "0.700000"}, {"center2y", "0.800000"}, {"rotationx", "-2"},
        {"rotationy", "4"}, {"fade_duration", "1.500000"}, {"total_duration", "7.000000"},
        {"second_is_primary", "1"}}},
      // A later value of a name wins.
      {"CrossFade", {"duration=1", "duration=4"}, {{"duration", "4.000000"}}},
      // The spellings of before, which scripts may still use, set the same
      // settings; a later value wins across spellings too.
      {"VideoWipe", {"type=Checkerboard"}, {{"pattern", "Checkerboard"}}},
      {"Watermark", {"fade-duration=1.5", "total-duration=6", "second-is-primary=1"},
       {{"fade_duration", "1.500000"}, {"total_duration", "6.000000"}, {"second_is_primary", "1"}}},
      {"Watermark", {"total_duration=6", "Total-Duration=4"}, {{"total_duration", "4.000000"}}},
  };
  for (const auto& c : cases) {
    const Outcome defaults = Settings(c.effect, {});
    const Outcome run = Settings(c.effect, c.sets);
    SCOPED_TRACE(std::string(c.effect) + " " + c.sets.front());
    ASSERT_EQ(run.status, 0) << run.err;
    Values expected = defaults.values;
    // The case's entries replace the defaults of the same name. For pattern=9 the map keeps
    // duration 2.000000 and changes only pattern, so a set that disturbs another setting fails.
    for (const auto& [name, value] : c.expected) expected[name] = value;
    if (c.presetChosen) {
      for (const auto& [name, value] : c.expected) EXPECT_EQ(run.values.at(name), value) << name;
      // The unlisted values of a preset are not compared, but the number of settings must still
      // match the defaults.
      EXPECT_EQ(run.values.size(), expected.size());
    } else {
      EXPECT_EQ(run.values, expected);
    }
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(RenderSettings, ClampingMessagesArePrintedOnStandardError) {
  // The total is clamped first and then bounds the fade: -5 becomes 0, the fade's range shrinks to
  // 0 to 0, and so 3 becomes 0 too. alpha2 is within its range and adds no line. Clamping still
  // counts as success.
  const Outcome run = Settings("Watermark", {"total_duration=-5", "fade_duration=3", "alpha2=0.5"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Each message box is said in the host's words: one line each.
  EXPECT_EQ(run.err,
            "dravik-render: setting total_duration: -5 is outside its range 0 to 10800, so the "
            "dialog stored 0; type --set total_duration=VALUE with VALUE from 0 to 10800\n"
            "dravik-render: setting fade_duration: 3 is outside its range 0 to 0 (total_duration), "
            "so the dialog stored 0; type --set fade_duration=VALUE with VALUE from 0 to 0\n");
  EXPECT_EQ(run.values.at("total_duration"), "0.000000");
  EXPECT_EQ(run.values.at("fade_duration"), "0.000000");
}

TEST_F(RenderSettings, BadNamesAndValuesFailBeforeAnythingIsShown) {
  // Several values sit just past a limit: 1e39 is beyond the largest float, pattern 14 follows the
  // last code 13, and 4294967296 is 2^32, which 32 bits would wrap to 0. A number with trailing
  // text, such as 3.5s, is refused here, although the wipe dialog's own field takes it as 3.5.
  const struct {
    const char* effect;
    const char* set;
    const char* message;
  } cases[] = {
      {"CrossFade", "speed=2", "unknown setting 'speed'"},
      {"CrossFade", "duration=abc", "setting duration takes"},
      {"CrossFade", "duration=nan", "setting duration takes"},
      {"CrossFade", "duration=1e39", "setting duration takes"},
      {"CrossFade", "duration=3.5s", "setting duration takes"},
      {"CrossFade", "duration=0x10", "setting duration takes"},
      {"FadeIn", "color=red", "setting color takes"},
      {"FadeIn", "color=#12345", "setting color takes"},
      {"VideoWipe", "pattern=14", "setting pattern takes"},
      {"VideoWipe", "pattern=Spiral", "no entry 'Spiral'"},
      {"Watermark", "preset=5", "setting preset takes"},
      {"Watermark", "preset=Nope", "no entry 'Nope'"},
      {"Watermark", "customize=yes", "setting customize takes"},
      {"Watermark", "rotationx=1.5", "setting rotationx takes"},
      {"Watermark", "rotationy=4294967296", "setting rotationy takes"},
      {"Watermark", "alpha1=", "setting alpha1 takes"},
      {"Overlay", "duration=1", "Overlay has no settings"},
      {"CrossFade", "=1", "--set takes NAME=VALUE"},
      {"CrossFade", "duration", "--set takes NAME=VALUE"},
  };
  for (const auto& c : cases) {
    const Outcome run = Settings(c.effect, {c.set});
    EXPECT_EQ(run.status, 2) << c.set;  // a wrong command line
    // Only a part of the message is looked for, so the words around it can change without breaking
    // the case.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.set << ": " << run.err;
    // Empty output means a script reading it gets no partial list of settings from a refused
    // command.
    EXPECT_EQ(run.out, "") << c.set;
  }
}

}  // namespace
