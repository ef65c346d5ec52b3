// The command table of dravik-render: each command file registers one entry
// with a static Command object, and its help text lives beside it.
#pragma once

#include <string>
#include <vector>

namespace dravik::render {

using CommandFn = int (*)(const std::vector<std::string>& args);

struct OptionHelp {
  const char* option;  // "-o OUT, --output OUT"
  const char* text;    // what it takes and its default
};

struct CommandHelp {
  const char* usage;        // "render EFFECT A [B] -o OUT [OPTIONS]"
  const char* summary;      // one line in the list of commands
  const char* description;  // what it does; paragraphs split by "\n"
  std::vector<OptionHelp> options;
  const char* example;      // one command line
};

struct Command {
  Command(const char* name, CommandHelp help, CommandFn run);
  const char* name;
  CommandHelp help;
  CommandFn run;  // returns the exit status
};

const std::vector<const Command*>& Commands();

// Prints "dravik-render: <message>" on standard error and returns 1, the
// exit status of every failed command.
int Fail(const std::string& message);

// Fails with the command's usage and where to read more.
int FailUsage(const char* command);

// `text` broken into lines of at most `width` columns, the first starting
// after `used` columns already taken, the others indented by `indent`.
// Bracketed groups ("[--set NAME=VALUE ...]") are kept on one line.
std::string Wrap(const std::string& text, std::size_t width, std::size_t indent,
                 std::size_t used);

}  // namespace dravik::render
