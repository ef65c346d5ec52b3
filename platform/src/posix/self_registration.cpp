/*
 * Supports modules that register themselves: finds a module's type library, drops a type library's
 * registration, and runs registration work inside one registry transaction.
 */
#include "dravik/platform/self_registration.h"

#include "dravik/platform/library.h"
#include "dravik/platform/registry.h"

namespace dravik::platform {

namespace {
std::string WithExtension(const std::string& path, const char* extension) {
  const auto slash = path.find_last_of("\\/:");
  const auto dot = path.rfind('.');
  // A dot counts only after the last separator: "/a.b/mod" becomes "/a.b/mod.tlb", but "/a/mod.so"
  // becomes "/a/mod.tlb".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + extension;
  return path.substr(0, dot) + extension;
}
}  // namespace

HRESULT LoadModuleTypeLib(const std::string& modulePath, ITypeLib** lib, std::string* loadedFrom) {
  HRESULT hr = LoadTypeLib(Utf8ToWide(modulePath).c_str(), lib);
  if (SUCCEEDED(hr)) {
    *loadedFrom = modulePath;
    return hr;
  }
  // The second try, beside the module; if it fails too, its error is returned and loadedFrom stays
  // untouched.
  const std::string file = WithExtension(modulePath, ".tlb");
  hr = LoadTypeLib(Utf8ToWide(file).c_str(), lib);
  if (SUCCEEDED(hr)) *loadedFrom = file;
  return hr;
}

std::string RegisteredModulePath(const std::string& path) { return path; }

// The removal service is looked up by name in the automation library, so a
// system without it removes nothing.
void RemoveTypeLibRegistration(const TLIBATTR& a) {
  HMODULE automation = LoadModule(AutomationLibraryName(), nullptr);
  if (!automation) return;
  using UnRegisterFn = HRESULT(STDAPICALLTYPE*)(REFGUID, WORD, WORD, LCID, SYSKIND);
  if (auto fn = reinterpret_cast<UnRegisterFn>(ModuleSymbol(automation, "UnRegisterTypeLib"))) {
    fn(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
  }
  FreeModule(automation);
}

HRESULT RunRegistrationWork(const std::function<HRESULT()>& work) {
  HRESULT result = S_OK;
  const HRESULT saved = EditRegistry([&](RegistryTree&) {
    // The result is kept aside and S_OK returned, so edits that succeeded before work failed are
    // still saved; EditRegistry calls in work join this transaction.
    result = work();
    return S_OK;
  });
  return FAILED(saved) ? saved : result;
}

}  // namespace dravik::platform
