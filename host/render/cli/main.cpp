// dravik-render: renders clips through the Dravik effects as a host would.
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "cli/command.h"
#include "cli/versions.h"
#include "dravik/platform/library.h"
#include "plugins/host_frames.h"
#include "plugins/module_client.h"
#include "usage/suggest.h"

namespace dravik::render {

namespace {
// A local static is built on first use. Command objects register themselves during static
// initialization, whose order across source files is not fixed, so a plain global might not exist
// yet when the first one arrives.
std::vector<const Command*>& Table() {
  static std::vector<const Command*> table;
  return table;
}

// Help and usage fit a terminal of 80 columns.
constexpr std::size_t kColumns = 79;
// Column where the option texts start in a command's help.
constexpr std::size_t kOptionColumn = 24;
const Option kHelpOption{"-h, --help", nullptr, "this help"};

const Command* Find(const char* name) {
  for (const auto* c : Table())
    if (!std::strcmp(name, c->name)) return c;
  return nullptr;
}

// The head takes 21 columns, so the first line has that much less room and the following lines are
// indented by 25.
std::string UsageLines(const Command& c) {
  const std::string head = "usage: dravik-render ";
  return head + Wrap(c.help.usage, kColumns, head.size() + 4, head.size()) + "\n";
}

void PrintHelp(const Command& c) {
  std::string out = UsageLines(c) + "\n";
  const std::string description = c.help.description;
  std::size_t at = 0;
  // With <=, the pass at the very end finds an empty paragraph, which is skipped; at then moves
  // past the size and the loop stops.
  while (at <= description.size()) {
    std::size_t end = description.find('\n', at);
    if (end == std::string::npos) end = description.size();
    const std::string paragraph = description.substr(at, end - at);
    if (!paragraph.empty()) {
      // Only paragraphs after the first get a blank line before them.
      if (at) out += '\n';
      out += Wrap(paragraph, kColumns, 0, 0);
      out += '\n';
    }
    at = end + 1;
  }
  std::vector<Option> options = c.help.options;
  options.push_back(kHelpOption);
  {
    out += "\noptions:\n";
    for (const auto& o : options) {
      std::string line = "  " + OptionForms(o);
      // At least two spaces must part the forms from the text. "  -o OUT, --output OUT" is 22
      // long, 22 + 2 is not above 24, so the text follows on the same line; one character more and
      // it moves to the next.
      if (line.size() + 2 > kOptionColumn) {
        line += "\n" + std::string(kOptionColumn, ' ');
      } else {
        line.append(kOptionColumn - line.size(), ' ');
      }
      out += line + Wrap(o.text, kColumns, kOptionColumn, kOptionColumn) + "\n";
    }
  }
  // Not wrapped: an example is a line to paste (each is kept short enough).
  out += std::string("\nexample:\n  ") + c.help.example + "\n";
  std::fputs(out.c_str(), stdout);
}

void PrintUsage(std::FILE* to) {
  std::string out =
      "usage: dravik-render COMMAND [ARGS]\n"
      "       dravik-render COMMAND --help   (its options and an example)\n"
      "       dravik-render --version        (this program's, the module's, FFmpeg's)\n"
      "\nexit status: 0 done, 1 failed, 2 a wrong command line\n\ncommands:\n";
  for (const auto* c : Table()) {
    out += "  " + Wrap(c->help.usage, kColumns, 6, 2) + "\n";
    out += "      " + Wrap(c->help.summary, kColumns, 6, 6) + "\n";
  }
  std::fputs(out.c_str(), to);
}

// Runs before the options are parsed, so help is shown even when the rest of the line is wrong,
// and a "--help" meant as an option's value counts as a request too.
bool WantsHelp(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a == "--") return false;  // a file may be named so
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

std::string UnknownCommand(const std::string& name) {
  std::vector<std::string> names;
  for (const auto* c : Table()) names.push_back(c->name);
  return "unknown command '" + name + "'" + DidYouMean(name, names);
}

// The host's version, the effects' (as the module reports them) and the
// media libraries'.
std::string VersionText() {
  std::string out = "dravik-render " DRAVIK_VERSION "\n";
  ComPtr<IDRVideoEffectPlugin> effect;
  ComPtr<IDRPluginInfo> info;
  std::string error;
  LONG major = 0, minor = 0, build = 0;
  // Each step runs only if the one before succeeded, so neither pointer is used while empty. A
  // failure changes just the module line; the other versions are still printed.
  if (SUCCEEDED(CreateEffect("CrossFade", &effect, &error)) &&
      SUCCEEDED(effect->QueryInterface(IID_IDRPluginInfo, info.PutVoid())) &&
      SUCCEEDED(info->GetPluginVersion(&major, &minor, &build))) {
    out += "module: plug-in version " + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(build) + " (" + BuiltModulePath() + " when not registered)\n";
  } else {
    out += "module: not reached (" + error + ")\n";
  }
  return out + MediaLibraryVersions();
}
}  // namespace

// The table stores this object's address, so a Command must stay in place for as long as the table
// is read, as a static object does.
Command::Command(const char* name, CommandHelp help, CommandFn run, CommandLine line)
    : name(name), help(std::move(help)), run(run), line(line) {
  Table().push_back(this);
}

const std::vector<const Command*>& Commands() { return Table(); }

int Fail(const std::string& message) {
  std::fprintf(stderr, "dravik-render: %s\n", message.c_str());
  return 1;
}

// Borrows Fail for the printing and drops its status of 1.
int BadUsage(const std::string& message) {
  Fail(message);
  return kExitUsage;
}

int FailUsage(const char* command) {
  const Command* c = Find(command);
  if (!c) return BadUsage(std::string("usage: dravik-render ") + command);
  // One line, as every error; the pointer to the help where it fits.
  std::string text = std::string("dravik-render: usage: dravik-render ") + c->help.usage;
  const std::string tip = " (see --help)";
  // The tip is added only if the whole line stays within 79 columns; a longer usage is printed in
  // full without it.
  if (text.size() + tip.size() <= kColumns) text += tip;
  std::fprintf(stderr, "%s\n", text.c_str());
  return kExitUsage;
}

// Fills lines greedily. With width 10, indent 2 and used 0, "aaaa bbbb cccc" puts two words on the
// first line (4 + 1 + 4 = 9); the third would reach 14, so it starts a new line after two spaces.
// A word longer than the width is not cut, and runs of spaces outside brackets shrink to one.
std::string Wrap(const std::string& text, std::size_t width, std::size_t indent,
                 std::size_t used) {
  // Words, where a bracketed group counts as one.
  std::vector<std::string> words;
  std::string word;
  int depth = 0;
  for (char ch : text) {
    if (ch == '[') ++depth;
    // A stray ']' must not take the depth below 0, or later spaces would no longer split words.
    if (ch == ']' && depth > 0) --depth;
    if (ch == ' ' && depth == 0) {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before the next word is
      // gathered.
      word.clear();
    } else {
      word += ch;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  std::string out;
  std::size_t column = used;
  bool lineStart = true;
  for (const auto& w : words) {
    // lineStart also holds before the first word, which therefore stays on the current line
    // however large `used` is, and no line is left empty.
    if (!lineStart && column + 1 + w.size() > width) {
      out += '\n';
      out.append(indent, ' ');
      column = indent;
      lineStart = true;
    }
    if (!lineStart) {
      out += ' ';
      ++column;
    }
    out += w;
    column += w.size();
    lineStart = false;
  }
  return out;
}

}  // namespace dravik::render

// Tries help, then version, then a registered command, so a command with one of those names could
// not be reached. The thread is prepared before anything else, as both the version text and the
// commands may create effects.
int main(int argc, char** argv) {
  using dravik::render::Commands;
  dravik::platform::PrepareHostThread();
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    // "help COMMAND" is the same as "COMMAND --help".
    if (argc == 3 && !std::strcmp(argv[1], "help")) {
      if (const auto* c = dravik::render::Find(argv[2])) {
        dravik::render::PrintHelp(*c);
        return 0;
      }
      dravik::render::Fail(dravik::render::UnknownCommand(argv[2]));
      dravik::render::PrintUsage(stderr);
      return dravik::render::kExitUsage;
    }
    if (argc > 3) {
      dravik::render::PrintUsage(stderr);
      return dravik::render::kExitUsage;
    }
    // Usage that was asked for goes to standard output with status 0; a bare call gets it on
    // standard error with status 2.
    dravik::render::PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? dravik::render::kExitUsage : 0;
  }
  if (!std::strcmp(argv[1], "--version") || !std::strcmp(argv[1], "-version") ||
      !std::strcmp(argv[1], "version")) {
    std::fputs(dravik::render::VersionText().c_str(), stdout);
    return 0;
  }
  if (const auto* c = dravik::render::Find(argv[1])) {
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (dravik::render::WantsHelp(args)) {
      dravik::render::PrintHelp(*c);
      return 0;
    }
    // Every path below sets it. Only a 0 is turned into 1 for references left over, so a more
    // telling status such as 2 is kept.
    int status;
    try {
      dravik::render::Arguments taken;
      std::string error;
      if (c->line == dravik::render::CommandLine::Words) {
        // No table is attached here, so such a command can read only `positional`; a lookup by
        // name would throw.
        taken.positional = args;
        status = c->run(taken);
      } else if (!dravik::render::ParseArguments(c->help.options, args, &taken, &error)) {
        status = dravik::render::BadUsage(error);
      } else {
        status = c->run(taken);
      }
    } catch (const dravik::render::UsageError& e) {
      // Handled ahead of std::exception so that a usage error ends with 2 rather than 1.
      status = dravik::render::BadUsage(e.what());
    } catch (const std::exception& e) {
      // Also receives the logic_error of a command that asks for an option it does not declare.
      status = dravik::render::Fail(e.what());
    }
    // An effect that kept a host frame is a failure even when the output
    // was written.
    return status == 0 && dravik::render::HostReferencesLeft() ? 1 : status;
  }
  dravik::render::Fail(dravik::render::UnknownCommand(argv[1]));
  dravik::render::PrintUsage(stderr);
  return dravik::render::kExitUsage;
}
