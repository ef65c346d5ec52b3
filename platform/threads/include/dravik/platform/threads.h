// Threads a module starts for its own work, and what the system says about
// the processors. A static library that every binary owning such threads
// links into itself, so that the threads belong to that binary alone.
#pragma once

#include <cstddef>
#include <string>

namespace dravik::platform {

using ThreadEntry = void (*)(void* arg);

struct ThreadHandle {
  void* native = nullptr;
};

// Starts a thread running entry(arg), named `name` (at most 15 bytes) where
// the system keeps names for its debuggers and process lists. On Windows the thread holds a load of
// the module that contains `entry` until it has returned, so that module
// cannot be unmapped under it; the thread is created with no lock of the
// loader held only if the caller holds none. False when the system refuses.
bool StartThread(ThreadEntry entry, void* arg, const char* name, ThreadHandle* out);

// Waits for a thread whose entry returns (or has returned) and frees its
// handle. Never call it under the loader's lock (DllMain, a static
// destructor of a Windows DLL).
void JoinThread(ThreadHandle* thread);

// Whether a module's threads still run while its unload path (its static
// destructors) runs, so that they can be told to end and be joined there.
// True on Linux, where dlclose and exit run the destructors first. False on
// Windows: the destructors run under the loader's lock, and since each
// thread holds its module, a module unloading with threads alive is one
// ending with its process, whose other threads the system has ended
// already, perhaps holding a lock.
bool ThreadsRunAtUnload();

// Frees a thread's handle without waiting for it (see ThreadsRunAtUnload).
void ForgetThread(ThreadHandle* thread);

// The processors this process may run on (its affinity), at least 1.
unsigned UsableProcessors();

// The value of an environment variable, as the system holds it now; false
// when it is not set.
bool EnvironmentValue(const char* name, std::string* value);

}  // namespace dravik::platform
