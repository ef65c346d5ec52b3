// The test server: one class whose objects answer kTestAnswer. Live objects
// and outside references to the class object keep it loaded.
#include <atomic>

#include "dravik/platform/runtime.h"
#include "support/stand_in_factory.h"
#include "test_server.h"

namespace {

std::atomic<long> g_locks{0};

class TestObject
    : public dravik::ObjectImpl<dravik::testing::StandInObjectLock<&g_locks>, TestObject, ITestObject> {
 public:
  int STDMETHODCALLTYPE Answer() override { return kTestAnswer; }
};

dravik::testing::StandInFactory<TestObject, &g_locks> g_factory;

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
