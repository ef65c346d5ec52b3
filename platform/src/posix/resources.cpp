// Modules, their embedded resources and the per-thread resource context.
#include <dlfcn.h>

#include <map>
#include <new>
#include <mutex>
#include <string>
#include <vector>

#include "dravik/platform/runtime.h"

namespace dravik::platform {

namespace {
struct ModuleRecord {
  std::string path;
  const ResourceTable* resources = nullptr;
};

std::mutex g_modulesMutex;
// Keyed by the base address the loader reports; records are never freed so
// that handles stay valid for the life of the process.
std::map<const void*, ModuleRecord*>& Modules() {
  static auto* modules = new std::map<const void*, ModuleRecord*>();
  return *modules;
}

// Records of modules that were unloaded. A module loaded again from the same
// file takes its old record back, so reloading does not grow the tables.
std::vector<ModuleRecord*>& Retired() {
  static auto* retired = new std::vector<ModuleRecord*>();
  return *retired;
}

ModuleRecord* Record(HMODULE module) { return reinterpret_cast<ModuleRecord*>(module); }

thread_local HMODULE t_resourceModule = nullptr;
}  // namespace

namespace internal {
// Used by run-time loading (library.cpp): the handle of the module mapped at
// `base`, and forgetting a module that was unmapped so that a later one at
// the same address gets a record of its own.
HMODULE ModuleForBase(const void* base, const char* fileName);
void ForgetModule(HMODULE module);
}  // namespace internal

HMODULE ModuleFromAddress(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fbase) return nullptr;
  try {  // out of memory for a new record: no handle, never an exception
    return internal::ModuleForBase(info.dli_fbase, info.dli_fname);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HMODULE internal::ModuleForBase(const void* base, const char* fileName) {
  std::lock_guard lock(g_modulesMutex);
  auto& modules = Modules();
  auto it = modules.find(base);
  if (it == modules.end()) {
    std::string path = fileName ? fileName : "";
    // The main program reports the name it was started by; resolve it.
    if (char* real = realpath(path.c_str(), nullptr)) {
      path = real;
      free(real);
    }
    ModuleRecord* record = nullptr;
    auto& retired = Retired();
    for (auto r = retired.begin(); r != retired.end(); ++r) {
      if ((*r)->path == path) {
        record = *r;
        retired.erase(r);
        break;
      }
    }
    if (!record) {
      record = new ModuleRecord();
      record->path = path;
    }
    it = modules.emplace(base, record).first;
  }
  return reinterpret_cast<HMODULE>(it->second);
}

void internal::ForgetModule(HMODULE module) {
  if (!module) return;
  std::lock_guard lock(g_modulesMutex);
  auto& modules = Modules();
  for (auto it = modules.begin(); it != modules.end(); ++it) {
    if (it->second == Record(module)) {
      // The resource table lived in the unmapped code.
      it->second->resources = nullptr;
      Retired().push_back(it->second);
      modules.erase(it);
      return;
    }
  }
}

std::string ModuleFileName(HMODULE module) {
  if (!module) return {};
  std::lock_guard lock(g_modulesMutex);
  return Record(module)->path;
}

void AttachModuleResources(HMODULE module, const ResourceTable* table) {
  if (!module) return;
  std::lock_guard lock(g_modulesMutex);
  Record(module)->resources = table;
}

void DetachModuleResources(HMODULE module) {
  if (!module) return;
  std::lock_guard lock(g_modulesMutex);
  Record(module)->resources = nullptr;
}

std::span<const unsigned char> FindResource(HMODULE module, std::string_view type, unsigned id) {
  if (!module) return {};
  std::lock_guard lock(g_modulesMutex);
  const ResourceTable* table = Record(module)->resources;
  if (!table) return {};
  for (std::size_t i = 0; i < table->count; ++i) {
    const ResourceEntry& e = table->entries[i];
    if (e.id == id && type == e.type) return {e.data, e.size};
  }
  return {};
}

HMODULE CurrentResourceModule() { return t_resourceModule; }
void SetCurrentResourceModule(HMODULE module) { t_resourceModule = module; }

}  // namespace dravik::platform
