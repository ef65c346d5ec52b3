// Component creation by class identifier.
#include "dravik/platform/runtime.h"

extern "C" {

HRESULT CoGetClassObject(REFCLSID, DWORD, void*, REFIID, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return REGDB_E_CLASSNOTREG;  // no class is registered until a registry exists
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

void CoFreeUnusedLibraries() {}

}  // extern "C"
