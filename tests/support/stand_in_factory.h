// The class object of a one-class stand-in module built for the tests. It
// lives as long as the module; references to it, server locks and the
// module's live objects all count in the module's own lock count, which
// DllCanUnloadNow reads.
#pragma once

#include <atomic>

#include "dravik/platform/com.h"

namespace dravik::testing {

// Object: created with new and one reference, which CreateInstance trades
// for the one asked for.
template <class Object>
class StandInFactory final : public IClassFactory {
 public:
  constexpr explicit StandInFactory(std::atomic<long>* locks) : m_locks(locks) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    ++*m_locks;
    return 2;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    --*m_locks;
    return 1;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new Object();
    const HRESULT hr = object->QueryInterface(iid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++*m_locks : --*m_locks;
    return S_OK;
  }

 private:
  std::atomic<long>* m_locks;
};

}  // namespace dravik::testing
