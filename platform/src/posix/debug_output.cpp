// Debugger output: a process-wide sink for OutputDebugStringA.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "dravik/platform/runtime.h"

namespace {
// Sends debug text to the installed sink, or to stderr when there is none and DRAVIK_DEBUG_OUTPUT
// is set in the environment.
std::mutex g_sinkMutex;
dravik::platform::DebugOutputSink g_sink;
}  // namespace

extern "C" void OutputDebugStringA(const char* text) {
  if (!text) return;
  std::lock_guard lock(g_sinkMutex);
  if (g_sink) {
    // The lock is held during the call, so a sink must not call OutputDebugStringA or
    // SetDebugOutputSink itself.
    g_sink(text);
  } else if (std::getenv("DRAVIK_DEBUG_OUTPUT")) {
    std::fputs(text, stderr);
  }
}

namespace dravik::platform {
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
  std::lock_guard lock(g_sinkMutex);
  DebugOutputSink previous = std::move(g_sink);
  g_sink = std::move(sink);
  return previous;
}
}  // namespace dravik::platform
