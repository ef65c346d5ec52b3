// Self-registration: each class's registration script in table order, then
// the type library, all in one registry transaction, so that another process
// registering or removing the module at the same time never leaves half of
// either in the file, nor sees half of it.
#include <new>
#include <string>

#include "class_table.h"
#include "dravik/framework/module_state.h"
#include "dravik/platform/com_ptr.h"
#include "dravik/platform/registrar.h"
#include "dravik/platform/runtime.h"
#if !defined(_WIN32)
#include "dravik/platform/library.h"
#include "dravik/platform/registry.h"
#endif

#ifndef DRAVIK_EXPORT_C
#define DRAVIK_EXPORT_C extern "C"  // exported through dravik.def
#endif
#include "dravik/platform/typelib.h"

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

[[maybe_unused]] std::string WithExtension(const std::string& path, const char* extension) {
  const auto slash = path.find_last_of("\\/:");
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return path + extension;
  }
  return path.substr(0, dot) + extension;
}

#if defined(_WIN32)
// The system's loader reads the library from the image's TYPELIB resource.
HRESULT LoadModuleLibrary(const std::string& modulePath, ComPtr<ITypeLib>* lib,
                          std::string* loadedFrom) {
  const HRESULT hr = LoadTypeLibEx(platform::Utf8ToWide(modulePath).c_str(), REGKIND_NONE, lib->Put());
  if (SUCCEEDED(hr)) *loadedFrom = modulePath;
  return hr;
}

// The path the scripts write: the short (8.3) form, as hosts of the
// module's time expect; the long one where the volume keeps no short names.
std::string ScriptModulePath(const std::string& path) {
  const std::wstring wide = platform::Utf8ToWide(path);
  const DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (n == 0) return path;
  std::wstring shortPath(n, L'\0');
  const DWORD written = GetShortPathNameW(wide.c_str(), shortPath.data(), n);
  if (written == 0 || written >= n) return path;
  shortPath.resize(written);
  return platform::WideToUtf8(shortPath);
}
#else
// The library from the module's resources, else from the ".tlb" file beside
// it; `loadedFrom` tells which.
HRESULT LoadModuleLibrary(const std::string& modulePath, ComPtr<ITypeLib>* lib,
                          std::string* loadedFrom) {
  HRESULT hr = LoadTypeLib(platform::Utf8ToWide(modulePath).c_str(), lib->Put());
  if (SUCCEEDED(hr)) {
    *loadedFrom = modulePath;
    return hr;
  }
  const std::string file = WithExtension(modulePath, ".tlb");
  hr = LoadTypeLib(platform::Utf8ToWide(file).c_str(), lib->Put());
  if (SUCCEEDED(hr)) *loadedFrom = file;
  return hr;
}

std::string ScriptModulePath(const std::string& path) { return path; }
#endif

HRESULT RegisterTypeLibrary(const std::string& modulePath) {
  ComPtr<ITypeLib> lib;
  std::string path;
  const HRESULT hr = LoadModuleLibrary(modulePath, &lib, &path);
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
  if (FAILED(LoadModuleLibrary(modulePath, &lib, &path))) return false;
  TLIBATTR* attr = nullptr;
  if (FAILED(lib->GetLibAttr(&attr))) return false;
  *out = *attr;
  lib->ReleaseTLibAttr(attr);
  return true;
}

#if defined(_WIN32)
void UnregisterTypeLibrary(const std::string& modulePath) {
  TLIBATTR a;
  if (!ModuleLibraryAttributes(modulePath, &a)) return;
  UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
}
#else
// The removal service is looked up by name in the automation library, so a
// system without it removes nothing.
void UnregisterTypeLibrary(const std::string& modulePath) {
  TLIBATTR a;
  if (!ModuleLibraryAttributes(modulePath, &a)) return;
  HMODULE automation = platform::LoadModule(platform::AutomationLibraryName(), nullptr);
  if (!automation) return;
  using UnRegisterFn = HRESULT(STDAPICALLTYPE*)(REFGUID, WORD, WORD, LCID, SYSKIND);
  if (auto fn = reinterpret_cast<UnRegisterFn>(platform::ModuleSymbol(automation, "UnRegisterTypeLib"))) {
    fn(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
  }
  platform::FreeModule(automation);
}
#endif

HRESULT RunScript(HMODULE module, const ClassEntry& entry, bool registering,
                  const std::string& modulePath) {
  const auto script = platform::FindResource(module, "REGISTRY", entry.scriptId);
  if (script.empty()) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
  return platform::RunRegistrarScript(
      std::string_view(reinterpret_cast<const char*>(script.data()), script.size()), registering,
      {{"MODULE", QuoteForScript(ScriptModulePath(modulePath))}});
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

#if defined(_WIN32)
// The system registry has no transaction to join: each script takes back
// its own half-done work. Out of memory anywhere in the work is a status,
// never an exception through the entry point.
DRAVIK_EXPORT_C HRESULT STDAPICALLTYPE DllRegisterServer() {
  try {
    return dravik::module::RegisterServer();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

DRAVIK_EXPORT_C HRESULT STDAPICALLTYPE DllUnregisterServer() {
  dravik::module::UnregisterServer();
  return S_OK;
}
#else
// The steps' edits join this transaction. It saves what they left even when
// one fails, as the classes registered before a failing one stay registered.
// Out of memory anywhere in the work is a status, never an exception
// through the entry point.
DRAVIK_EXPORT_C HRESULT STDAPICALLTYPE DllRegisterServer() {
  HRESULT result = S_OK;
  const HRESULT saved = dravik::platform::EditRegistry([&](dravik::platform::RegistryTree&) {
    try {
      result = dravik::module::RegisterServer();
    } catch (const std::bad_alloc&) {
      result = E_OUTOFMEMORY;
    }
    return S_OK;
  });
  return FAILED(saved) ? saved : result;
}

// Each step runs whatever became of the one before, and none reports. A
// registry file that cannot be read or written does: then nothing at all
// was removed.
DRAVIK_EXPORT_C HRESULT STDAPICALLTYPE DllUnregisterServer() {
  const HRESULT saved = dravik::platform::EditRegistry([](dravik::platform::RegistryTree&) {
    dravik::module::UnregisterServer();
    return S_OK;
  });
  return saved == REGDB_E_READREGDB || saved == REGDB_E_WRITEREGDB ? saved : S_OK;
}
#endif
