// The module's four entry points, and what it does when it is loaded and
// unloaded.
#include "bands/bands.h"
#include "class_table.h"
#include "dravik/framework/module_state.h"
#include "dravik/platform/runtime.h"

#ifndef DRAVIK_EXPORT_C
#define DRAVIK_EXPORT_C extern "C"  // exported through dravik.def
#endif

// The embedded resources of this module (generated at build time).
extern const dravik::platform::ResourceTable kDravikResources;

namespace dravik::module {
namespace {

// Loading sets up the module instance and its resources before any entry
// point can run; unloading, which the host does only after DllCanUnloadNow
// allowed it, releases the kept class objects and the resources.
class ModuleLifetime {
 public:
  ModuleLifetime() {
    m_instance = platform::ModuleFromAddress(reinterpret_cast<const void*>(&kDravikResources));
    SetModuleInstance(m_instance);
    platform::AttachModuleResources(m_instance, &kDravikResources);
  }
  ~ModuleLifetime() {
    ReleaseClassObjects();
    platform::DetachModuleResources(m_instance);
  }

 private:
  HMODULE m_instance = nullptr;
};

ModuleLifetime g_lifetime;

}  // namespace
}  // namespace dravik::module

DRAVIK_EXPORT_C HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  using namespace dravik::module;
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const ClassEntry& entry : ClassTable()) {
    if (*entry.clsid != clsid) continue;
    IClassFactory* object = ClassObjectFor(entry);
    if (!object) return E_OUTOFMEMORY;
    return object->QueryInterface(iid, out);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// Allowing the unload ends the frame bands' threads here, on the caller's
// thread and outside the loader's lock, which the unload itself holds on
// Windows. A host that goes on using the module after all starts them
// again with its next frame.
DRAVIK_EXPORT_C HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  if (!dravik::platform::DialogLayerCanUnload() || dravik::ModuleLockCount() != 0) return S_FALSE;
  dravik::bands::StopThreads();
  return S_OK;
}
