/*
 * Holds the module's lock count and its handle, which is looked up on first use unless one was set
 * before.
 */
#include "dravik/framework/module_state.h"

#include <atomic>
#include <mutex>

#include "dravik/platform/runtime.h"

// The embedded resources of this module (generated at build time).
extern const dravik::platform::ResourceTable kDravikResources;

namespace dravik {

namespace {
std::atomic<long> g_locks{0};
std::atomic<HMODULE> g_instance{nullptr};
std::once_flag g_defaultInstance;
}  // namespace

void LockModule() { g_locks.fetch_add(1, std::memory_order_relaxed); }
void UnlockModule() { g_locks.fetch_sub(1, std::memory_order_acq_rel); }
long ModuleLockCount() { return g_locks.load(std::memory_order_acquire); }

HMODULE ModuleInstance() {
  if (HMODULE m = g_instance.load()) return m;
  std::call_once(g_defaultInstance, [] {
    HMODULE self = platform::ModuleFromAddress(reinterpret_cast<const void*>(&ModuleInstance));
    // Attached before the handle is published, so a thread taking the early return with this
    // handle finds the resources in place.
    platform::AttachModuleResources(self, &kDravikResources);
    HMODULE expected = nullptr;
    // Stores only over null, so a handle set during the lookup wins.
    g_instance.compare_exchange_strong(expected, self);
  });
  return g_instance.load();
}

// Called before the first ModuleInstance, this also bypasses the resource attachment there.
void SetModuleInstance(HMODULE module) { g_instance.store(module); }

}  // namespace dravik
