// Component creation by class identifier: the registry names the in-process
// server of a class, which is loaded once and asked for its class object.
#include <map>
#include <mutex>
#include <string>

#include "dravik/platform/guid_text.h"
#include "dravik/platform/library.h"
#include "dravik/platform/registry.h"
#include "dravik/platform/runtime.h"
#include "dravik/platform/typelib.h"

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

struct Server {
  HMODULE module = nullptr;
  GetClassObjectFn getClassObject = nullptr;
  CanUnloadNowFn canUnloadNow = nullptr;
};

// Recursive: a server may create other components while it is being asked
// for a class object.
std::recursive_mutex g_mutex;
// Loaded servers by the path the registry gives; two spellings of one file
// share one load.
std::map<std::string, Server>& Servers() {
  static auto* servers = new std::map<std::string, Server>();
  return *servers;
}

// The registered server file of a class; REGDB_E_CLASSNOTREG when none.
HRESULT ServerPath(REFCLSID clsid, std::string* path) {
  bool found = false;
  HRESULT hr = dravik::platform::ReadRegistry([&](const dravik::platform::RegistryTree& tree) {
    // Key names compare without case, so any spelling of the identifier matches.
    const auto* key =
        tree.Find("CLSID\\" + dravik::platform::GuidToString(clsid) + "\\InprocServer32");
    const std::string* value = key ? key->GetValue("") : nullptr;
    if (value && !value->empty()) {
      *path = *value;
      found = true;
    }
  });
  if (FAILED(hr)) return hr;
  return found ? S_OK : REGDB_E_CLASSNOTREG;
}

HRESULT LoadServer(const std::string& path, Server** server) {
  auto& servers = Servers();
  if (auto it = servers.find(path); it != servers.end()) {
    *server = &it->second;
    return S_OK;
  }
  HMODULE module = dravik::platform::LoadModule(path, nullptr);
  if (!module) return CO_E_DLLNOTFOUND;
  for (auto& [otherPath, other] : servers) {
    if (other.module == module) {
      dravik::platform::FreeModule(module);  // already held under another spelling
      *server = &servers.emplace(path, other).first->second;
      return S_OK;
    }
  }
  Server loaded;
  loaded.module = module;
  loaded.getClassObject = reinterpret_cast<GetClassObjectFn>(
      dravik::platform::ModuleSymbol(module, "DllGetClassObject"));
  loaded.canUnloadNow =
      reinterpret_cast<CanUnloadNowFn>(dravik::platform::ModuleSymbol(module, "DllCanUnloadNow"));
  if (!loaded.getClassObject) {
    dravik::platform::FreeModule(module);
    return CO_E_ERRORINDLL;
  }
  *server = &servers.emplace(path, loaded).first->second;
  return S_OK;
}

}  // namespace

extern "C" {

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, void*, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // In-process servers are the only kind there is here.
  if (!(clsctx & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  try {
    std::string path;
    HRESULT hr = ServerPath(clsid, &path);
    if (FAILED(hr)) return hr;
    std::lock_guard lock(g_mutex);
    Server* server = nullptr;
    hr = LoadServer(path, &server);
    if (FAILED(hr)) return hr;
    return server->getClassObject(clsid, iid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, clsctx, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, iid, ppv);
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  std::lock_guard lock(g_mutex);
  auto& servers = Servers();
  std::map<HMODULE, bool> verdict;  // one question per module, whatever its spellings
  for (auto& [path, server] : servers) {
    if (verdict.count(server.module)) continue;
    // A server without DllCanUnloadNow stays, as it cannot say it is unused.
    verdict[server.module] = server.canUnloadNow && server.canUnloadNow() == S_OK;
  }
  for (auto it = servers.begin(); it != servers.end();) {
    if (verdict[it->second.module]) {
      it = servers.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [module, unload] : verdict)
    if (unload) dravik::platform::FreeModule(module);
}

}  // extern "C"
