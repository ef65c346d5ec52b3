// The test server: one class whose objects answer kTestAnswer. Live objects
// and outside references to the class object keep it loaded.
#include <atomic>

#include "dravik/platform/runtime.h"
#include "test_server.h"

namespace {

std::atomic<long> g_locks{0};

class TestObject final : public ITestObject {
 public:
  TestObject() { ++g_locks; }
  ~TestObject() { --g_locks; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ITestObject) {
      *ppv = static_cast<ITestObject*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }
  int STDMETHODCALLTYPE Answer() override { return kTestAnswer; }

 private:
  std::atomic<ULONG> m_refs{1};
};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    ++g_locks;
    return 2;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    --g_locks;
    return 1;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new TestObject();
    HRESULT hr = object->QueryInterface(iid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }
};

Factory g_factory;

}  // namespace

DRAVIK_EXPORT_C HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_TestObject) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, ppv);
}

DRAVIK_EXPORT_C HRESULT DllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }

// The server's own module handle, found from its code as a module finds its
// resources.
DRAVIK_EXPORT_C HMODULE TestServerModule() { return dravik::platform::ModuleFromAddress(&g_locks); }
