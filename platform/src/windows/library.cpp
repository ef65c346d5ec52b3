// Loading modules at run time on Windows: the system's loader, which counts
// loads itself; the count kept here is the one taken through LoadModule.
#include "dravik/platform/library.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace dravik::platform {

namespace {
std::mutex g_mutex;
// The map is allocated once and never destroyed, so it can still be used while static objects are
// torn down at exit. Callers hold g_mutex.
std::map<HMODULE, int>& Loads() {
  static auto* loads = new std::map<HMODULE, int>();
  return *loads;
}

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer; LocalFree releases it below.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = n ? WideToUtf8(OleStringView(text, n)) : "";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  char code_text[32];
  std::snprintf(code_text, sizeof code_text, "error %lu", static_cast<unsigned long>(code));
  // A code the system has no text for still gives a message, such as "error 1234".
  return message.empty() ? code_text : message;
}
}  // namespace

HMODULE LoadModule(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "no module path";
    return nullptr;
  }
  const HMODULE module = LoadLibraryW(Utf8ToWide(path).c_str());
  if (!module) {
    if (error) *error = SystemMessage(GetLastError());
    return nullptr;
  }
  std::lock_guard lock(g_mutex);
  // A new entry starts at 0. Loading the same module twice returns the same handle and leaves its
  // count at 2, so two FreeModule calls are needed.
  ++Loads()[module];
  return module;
}

void* ModuleSymbol(HMODULE module, const char* name) {
  return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}

void FreeModule(HMODULE module) {
  if (!module) return;
  {
    std::lock_guard lock(g_mutex);
    auto it = Loads().find(module);
    // A handle that LoadModule did not hand out, or whose loads are all given back, is ignored, so
    // the system's count is not lowered for someone else's load.
    if (it == Loads().end()) return;
    if (--it->second == 0) Loads().erase(it);
  }
  // Called after the lock is released, since unloading can run the module's own code, which might
  // call back into these functions.
  FreeLibrary(module);
}

int ModuleLoadCount(HMODULE module) {
  std::lock_guard lock(g_mutex);
  auto it = Loads().find(module);
  return it == Loads().end() ? 0 : it->second;
}

void PrepareHostThread() {
  // A single-threaded apartment: the effects' dialogs run on this thread.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Binary mode stops the C runtime from turning each "\n" written into "\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// Both the system's copy, which GetEnvironmentVariable reads, and the C
// runtime's, which getenv reads.
bool SetEnvironmentValue(const char* name, const std::string& value) {
  return SetEnvironmentVariableA(name, value.c_str()) != FALSE &&
         _putenv_s(name, value.c_str()) == 0;
}

}  // namespace dravik::platform
