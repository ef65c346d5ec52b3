// Self-registration: each class's registration script in table order, then
// the type library, all in one registry transaction where the platform keeps
// the registry (so that another process registering or removing the module
// at the same time never leaves half of either in the file, nor sees half
// of it).
#include <new>
#include <string>

#include "class_table.h"
#include "dravik/framework/module_state.h"
#include "dravik/platform/com_ptr.h"
#include "dravik/platform/registrar.h"
#include "dravik/platform/runtime.h"
#include "dravik/platform/self_registration.h"

#ifndef DRAVIK_EXPORT_C
#define DRAVIK_EXPORT_C extern "C"  // exported through dravik.def
#endif

namespace dravik::module {
namespace {

// The module's path stands inside the scripts' quoted values.
std::string QuoteForScript(const std::string& text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  return out;
}

HRESULT RegisterTypeLibrary(const std::string& modulePath) {
  ComPtr<ITypeLib> lib;
  std::string path;
  const HRESULT hr = platform::LoadModuleTypeLib(modulePath, lib.Put(), &path);
  if (FAILED(hr)) return hr;
  const std::string helpDir = path.substr(0, path.find_last_of("\\/:") + 1);
  // The system's declaration takes writable strings.
  OleString fullPath = platform::Utf8ToWide(path);
  OleString helpPath = platform::Utf8ToWide(helpDir);
  return RegisterTypeLib(lib.Get(), fullPath.data(), helpPath.data());
}

// The attributes that name the module's library in the registry.
bool ModuleLibraryAttributes(const std::string& modulePath, TLIBATTR* out) {
  ComPtr<ITypeLib> lib;
  std::string path;
  if (FAILED(platform::LoadModuleTypeLib(modulePath, lib.Put(), &path))) return false;
  TLIBATTR* attr = nullptr;
  if (FAILED(lib->GetLibAttr(&attr))) return false;
  *out = *attr;
  lib->ReleaseTLibAttr(attr);
  return true;
}

void UnregisterTypeLibrary(const std::string& modulePath) {
  TLIBATTR a;
  if (ModuleLibraryAttributes(modulePath, &a)) platform::RemoveTypeLibRegistration(a);
}

HRESULT RunScript(HMODULE module, const ClassEntry& entry, bool registering,
                  const std::string& modulePath) {
  const auto script = platform::FindResource(module, "REGISTRY", entry.scriptId);
  if (script.empty()) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
  return platform::RunRegistrarScript(
      std::string_view(reinterpret_cast<const char*>(script.data()), script.size()), registering,
      {{"MODULE", QuoteForScript(platform::RegisteredModulePath(modulePath))}});
}

HRESULT RegisterServer() {
  HMODULE module = ModuleInstance();
  const std::string path = platform::ModuleFileName(module);
  if (path.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  for (const ClassEntry& entry : ClassTable()) {
    const HRESULT hr = RunScript(module, entry, true, path);
    if (FAILED(hr)) return hr;
  }
  return RegisterTypeLibrary(path);
}

void UnregisterServer() {
  HMODULE module = ModuleInstance();
  std::string path;
  try {
    path = platform::ModuleFileName(module);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (path.empty()) return;
  for (const ClassEntry& entry : ClassTable()) {
    try {
      RunScript(module, entry, false, path);
    } catch (const std::bad_alloc&) {
    }
  }
  try {
    UnregisterTypeLibrary(path);
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace
}  // namespace dravik::module

// Out of memory anywhere in the work is a status, never an exception
// through the entry point. What the classes registered before a failing one
// wrote stays registered.
DRAVIK_EXPORT_C HRESULT STDAPICALLTYPE DllRegisterServer() {
  return dravik::platform::RunRegistrationWork([] {
    try {
      return dravik::module::RegisterServer();
    } catch (const std::bad_alloc&) {
      return static_cast<HRESULT>(E_OUTOFMEMORY);
    }
  });
}

// Each step runs whatever became of the one before, and none reports. A
// registry that cannot be read or written does: then nothing at all was
// removed.
DRAVIK_EXPORT_C HRESULT STDAPICALLTYPE DllUnregisterServer() {
  const HRESULT hr = dravik::platform::RunRegistrationWork([] {
    dravik::module::UnregisterServer();
    return static_cast<HRESULT>(S_OK);
  });
  return hr == REGDB_E_READREGDB || hr == REGDB_E_WRITEREGDB ? hr : S_OK;
}
