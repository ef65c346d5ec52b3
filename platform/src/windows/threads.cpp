#include "dravik/platform/threads.h"

#include <windows.h>

#include <bit>
#include <cstdint>
#include <new>

namespace dravik::platform {

namespace {

struct Start {
  ThreadEntry entry;
  void* arg;
  HMODULE module;  // the load the thread gives back as it ends
};

// The system starts a 32-bit thread with its stack aligned to 4 bytes; the
// compiler's SSE code expects 16.
#if defined(__i386__)
__attribute__((force_align_arg_pointer))
#endif
DWORD WINAPI Run(void* p) {
  const Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  start.entry(start.arg);
  // The module's code returns here, so it may only be let go of by the call
  // that also ends the thread.
  FreeLibraryAndExitThread(start.module, 0);
}

}  // namespace

// Wine and older systems lack thread descriptions: the name is not kept.
bool StartThread(ThreadEntry entry, void* arg, const char*, ThreadHandle* out) {
  auto* start = new (std::nothrow) Start{entry, arg, nullptr};
  if (!start) return false;
  // The load is taken before the thread exists, so no unload can come
  // between its start and its first instruction.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&Run)),
                          &start->module)) {
    delete start;
    return false;
  }
  HANDLE thread = CreateThread(nullptr, 0, Run, start, 0, nullptr);
  if (!thread) {
    FreeLibrary(start->module);
    delete start;
    return false;
  }
  out->native = thread;
  return true;
}

void JoinThread(ThreadHandle* thread) {
  if (!thread->native) return;
  WaitForSingleObject(static_cast<HANDLE>(thread->native), INFINITE);
  CloseHandle(static_cast<HANDLE>(thread->native));
  thread->native = nullptr;
}

bool ThreadsRunAtUnload() { return false; }

void ForgetThread(ThreadHandle* thread) {
  if (!thread->native) return;
  CloseHandle(static_cast<HANDLE>(thread->native));
  thread->native = nullptr;
}

unsigned UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uintptr_t>(process)));
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

bool EnvironmentValue(const char* name, std::string* value) {
  char buffer[256];
  const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  if (length >= sizeof buffer) {  // too long for any count: kept as junk
    value->assign(std::size_t{1}, '?');
    return true;
  }
  value->assign(buffer, length);
  return true;
}

}  // namespace dravik::platform
