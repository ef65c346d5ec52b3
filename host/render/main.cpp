// dravik-render: renders clips through the Dravik effects as a host would.
#include <cstdio>
#include <cstring>
#include <exception>

#include "command.h"
#include "dravik/platform/library.h"
#include "host_frames.h"

namespace dravik::render {

namespace {
// Commands register from constructors of static objects, whose order across source files is not
// fixed; a local static is built on first use, so the table exists whichever runs first.
std::vector<const Command*>& Table() {
  static std::vector<const Command*> table;
  return table;
}
}  // namespace

Command::Command(const char* name, const char* usage, const char* summary, CommandFn run)
    : name(name), usage(usage), summary(summary), run(run) {
  // Keeps the address only, so a Command must live as long as the program.
  Table().push_back(this);
}

const std::vector<const Command*>& Commands() { return Table(); }

// Returns 1 so that a caller can report and leave in one statement; main keeps 2 for usage errors.
int Fail(const std::string& message) {
  std::fprintf(stderr, "dravik-render: %s\n", message.c_str());
  return 1;
}

}  // namespace dravik::render

namespace {
void PrintUsage(std::FILE* to) {
  std::fprintf(to, "usage: dravik-render COMMAND [ARGS]\n\ncommands:\n");
  for (const auto* c : dravik::render::Commands()) {
    std::fprintf(to, "  %-60s %s\n", c->usage, c->summary);
  }
}
}  // namespace

int main(int argc, char** argv) {
  dravik::platform::PrepareHostThread();
  // The argc test comes first because argv[1] is null without arguments. Help that was asked for
  // goes to stdout with status 0, a missing command to stderr with 2.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const auto* c : dravik::render::Commands()) {
    if (!std::strcmp(argv[1], c->name)) {
      int status;
      try {
        // The command sees only what follows its name, an empty list when argc is 2.
        status = c->run(std::vector<std::string>(argv + 2, argv + argc));
      } catch (const std::exception& e) {
        status = dravik::render::Fail(e.what());
      }
      // An effect that kept a host frame is a failure even when the output
      // was written.
      return status == 0 && dravik::render::HostReferencesLeft() ? 1 : status;
    }
  }
  dravik::render::Fail(std::string("unknown command '") + argv[1] + "'");
  PrintUsage(stderr);
  return 2;
}
