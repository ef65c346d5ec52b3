// The command table of dravik-render: each command file registers one entry
// with a static Command object, and its help text and options live beside
// it. The command line reaches a command taken against its options.
#pragma once

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "usage/usage_error.h"

namespace dravik::render {

using CommandFn = int (*)(const Arguments& args);

struct CommandHelp {
  const char* usage;        // "render EFFECT A [B] -o OUT [OPTIONS]"
  const char* summary;      // one line in the list of commands
  const char* description;  // what it does; paragraphs split by "\n"
  std::vector<Option> options;  // all but -h, --help, which every command has
  const char* example;      // one command line
};

// Whether the command line is taken against the command's options, or
// handed over whole as positional words (a command that only says it cannot
// run in this build takes whatever it is given).
enum class CommandLine { Options, Words };

struct Command {
  Command(const char* name, CommandHelp help, CommandFn run,
          CommandLine line = CommandLine::Options);
  const char* name;
  CommandHelp help;
  CommandFn run;  // returns the exit status
  CommandLine line;
};

const std::vector<const Command*>& Commands();

// Exit statuses, as the ffmpeg CLI and most tools have them.
inline constexpr int kExitFailure = 1;  // the work could not be done
inline constexpr int kExitUsage = 2;    // the command line is wrong
inline constexpr int kExitInterrupted = 130;  // Ctrl+C ended it early: 128 + SIGINT

// Prints "dravik-render: <message>" on standard error and returns 1, the
// exit status of every failed command.
int Fail(const std::string& message);

// A usage error: an unknown option, a bad value, a missing argument.
// Prints the message as Fail does and returns 2. (Where it is found deep
// in parsing, a UsageError is thrown instead; main turns it into this.)
int BadUsage(const std::string& message);

// Fails with the command's usage and where to read more (exit status 2).
int FailUsage(const char* command);

// `text` broken into lines of at most `width` columns, the first starting
// after `used` columns already taken, the others indented by `indent`.
// Bracketed groups ("[--set NAME=VALUE ...]") are kept on one line.
std::string Wrap(const std::string& text, std::size_t width, std::size_t indent,
                 std::size_t used);

}  // namespace dravik::render
