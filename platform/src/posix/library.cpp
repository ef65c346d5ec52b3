// Loading shared modules at run time.
#include "dravik/platform/library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace dravik::platform {

namespace internal {
HMODULE ModuleForBase(const void* base, const char* fileName);
void ForgetModule(HMODULE module);
HMODULE LoadedModuleByPath(const std::string& path);
}  // namespace internal

namespace {

struct Loaded {
  void* handle = nullptr;  // the loader's handle; one dlopen per load
  int loads = 0;
};

std::mutex g_mutex;
// Loads and unloads run one at a time: otherwise a last unload that has
// found the file unmapped could retire the record just after another
// thread's load mapped the file again and attached its resources to that
// record, leaving the new mapping without resources. Recursive, as a
// module's constructors and destructors may load or free modules in turn.
std::recursive_mutex g_loaderMutex;
std::map<HMODULE, Loaded>& LoadedModules() {
  static auto* loaded = new std::map<HMODULE, Loaded>();
  return *loaded;
}

// The base address of a loaded object: the one dladdr reports for any
// address inside it, here its dynamic section.
HMODULE HandleFor(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
  Dl_info info{};
  const void* inside = map->l_ld;
  if (!dladdr(inside, &info) || !info.dli_fbase) return nullptr;
  return internal::ModuleForBase(info.dli_fbase, map->l_name);
}

}  // namespace

HMODULE LoadModule(const std::string& path, std::string* error) {
  if (path.empty()) {
    if (error) *error = "no module path";
    return nullptr;
  }
  std::lock_guard loading(g_loaderMutex);
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) {
      const char* message = dlerror();
      *error = message ? message : "cannot load " + path;
    }
    return nullptr;
  }
  HMODULE module = HandleFor(handle);
  if (!module) {
    dlclose(handle);
    if (error) *error = "cannot locate the loaded module " + path;
    return nullptr;
  }
  std::lock_guard lock(g_mutex);
  Loaded& loaded = LoadedModules()[module];
  loaded.handle = handle;
  ++loaded.loads;
  return module;
}

void* ModuleSymbol(HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  void* symbol = nullptr;
  bool found = false;
  {
    std::lock_guard lock(g_mutex);
    auto it = LoadedModules().find(module);
    if (it != LoadedModules().end()) {
      symbol = dlsym(it->second.handle, name);
      found = true;
    }
  }
  if (!found) {
    // A module the process has mapped by other means (linked, or loaded by
    // its host): look it up without taking a load of our own.
    // Under the loader lock: if this close were the file's last, a
    // FreeModule racing it would find the file still mapped and keep the
    // module's record after the file is gone.
    std::lock_guard looking(g_loaderMutex);
    std::string path = ModuleFileName(module);
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return nullptr;
    symbol = dlsym(handle, name);
    dlclose(handle);
  }
  // The loader also searches the module's dependencies; only the module's
  // own exports count, as with the system's procedure look-up.
  if (symbol && ModuleFromAddress(symbol) != module) return nullptr;
  return symbol;
}

void FreeModule(HMODULE module) {
  if (!module) return;
  std::lock_guard unloading(g_loaderMutex);
  void* handle = nullptr;
  bool last = false;
  {
    std::lock_guard lock(g_mutex);
    auto it = LoadedModules().find(module);
    if (it == LoadedModules().end()) return;
    handle = it->second.handle;
    last = --it->second.loads == 0;
    if (last) LoadedModules().erase(it);
  }
  // Unloading runs the module's own clean-up, which may load or free
  // modules in turn, so only the recursive loader lock is held here.
  std::string path = ModuleFileName(module);
  dlclose(handle);
  if (!last) return;
  // Others (a link-time dependency, another dlopen) may still hold it.
  if (void* still = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
    dlclose(still);
    return;
  }
  internal::ForgetModule(module);
}

// The loaded module with that file name, without loading it; under the
// loader lock for the same reason as ModuleSymbol's look-up.
HMODULE internal::LoadedModuleByPath(const std::string& path) {
  std::lock_guard looking(g_loaderMutex);
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return nullptr;
  HMODULE module = nullptr;
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_ld) {
    module = ModuleFromAddress(map->l_ld);
  }
  dlclose(handle);  // balances the reference RTLD_NOLOAD took
  return module;
}

int ModuleLoadCount(HMODULE module) {
  std::lock_guard lock(g_mutex);
  auto it = LoadedModules().find(module);
  return it == LoadedModules().end() ? 0 : it->second.loads;
}

// The runtime here needs no per-thread set-up.
void PrepareHostThread() {}

bool SetEnvironmentValue(const char* name, const std::string& value) {
  return ::setenv(name, value.c_str(), 1) == 0;
}

}  // namespace dravik::platform
