// Debugger output on Windows: OutputDebugStringA is the system's. It
// announces each line as a DBG_PRINTEXCEPTION_C exception before it looks
// for a debugger, and a vectored handler sees that exception first, so the
// sink reads the lines without changing what a debugger gets.
#include <mutex>
#include <string_view>

#include "dravik/platform/runtime.h"

namespace dravik::platform {

namespace {

std::mutex g_sinkMutex;
DebugOutputSink g_sink;
void* g_handler = nullptr;

LONG CALLBACK SeeDebugOutput(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode != DBG_PRINTEXCEPTION_C || record->NumberParameters < 2)
    return EXCEPTION_CONTINUE_SEARCH;
  // The text's length with its terminating NUL, then its address.
  const auto length = static_cast<std::size_t>(record->ExceptionInformation[0]);
  const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
  if (text && length > 0) {
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) g_sink(std::string_view(text, length - 1));
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
  std::lock_guard lock(g_sinkMutex);
  DebugOutputSink previous = std::move(g_sink);
  g_sink = std::move(sink);
  if (g_sink && !g_handler) g_handler = AddVectoredExceptionHandler(1, &SeeDebugOutput);
  if (!g_sink && g_handler) {
    RemoveVectoredExceptionHandler(g_handler);
    g_handler = nullptr;
  }
  return previous;
}

}  // namespace dravik::platform
