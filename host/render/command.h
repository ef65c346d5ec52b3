// The command table of dravik-render: each command file registers one entry
// with a static Command object.
#pragma once

#include <string>
#include <vector>

namespace dravik::render {

using CommandFn = int (*)(const std::vector<std::string>& args);

struct Command {
  Command(const char* name, const char* usage, const char* summary, CommandFn run);
  const char* name;
  const char* usage;    // "render EFFECT A B -o OUT [--set NAME=VALUE ...]"
  const char* summary;  // one line for the help text
  CommandFn run;        // returns the exit status
};

const std::vector<const Command*>& Commands();

// Prints "dravik-render: <message>" on standard error and returns 1, the
// exit status of every failed command.
int Fail(const std::string& message);

}  // namespace dravik::render
