/*
 * Starts and ends POSIX threads behind an opaque handle and reports the usable processors and
 * environment values. StartThread hands a heap-allocated Start to Run, which copies and frees it
 * before calling the entry. JoinThread waits for the thread and ForgetThread detaches it; both
 * clear the handle, so a second call does nothing.
 */
#include "dravik/platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace dravik::platform {

namespace {

struct Start {
  ThreadEntry entry;
  void* arg;
  char name[16];
};

void* Run(void* p) {
  const Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  pthread_setname_np(pthread_self(), start.name);
  start.entry(start.arg);
  return nullptr;
}

}  // namespace

bool StartThread(ThreadEntry entry, void* arg, const char* name, ThreadHandle* out) {
  auto* start = new (std::nothrow) Start{entry, arg, {}};
  if (!start) return false;
  // At most 15 characters are copied, so the zeroed last byte still ends the name;
  // pthread_setname_np refuses longer ones.
  std::strncpy(start->name, name, sizeof start->name - 1);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, Run, start) != 0) {
    delete start;
    return false;
  }
  static_assert(sizeof(pthread_t) <= sizeof(void*));
  out->native = reinterpret_cast<void*>(thread);
  return true;
}

void JoinThread(ThreadHandle* thread) {
  if (!thread->native) return;
  pthread_join(reinterpret_cast<pthread_t>(thread->native), nullptr);
  thread->native = nullptr;
}

// dlclose and exit run the module's destructors while its threads run,
// holding no lock those threads need to end.
bool ThreadsRunAtUnload() { return true; }

void ForgetThread(ThreadHandle* thread) {
  if (!thread->native) return;
  pthread_detach(reinterpret_cast<pthread_t>(thread->native));
  thread->native = nullptr;
}

unsigned UsableProcessors() {
  cpu_set_t set;
  // The affinity mask comes first: a thread pinned to 2 of 8 processors gets 2, not 8.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

bool EnvironmentValue(const char* name, std::string* value) {
  const char* text = std::getenv(name);
  if (!text) return false;
  *value = text;
  return true;
}

}  // namespace dravik::platform
