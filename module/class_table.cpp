#include "class_table.h"

#include <mutex>
#include <new>

#include "chromakey_overlay/chromakey_overlay.h"
#include "crossfade/crossfade.h"
#include "descriptions/all.h"
#include "dravik/contract/interfaces.h"
#include "dravik/framework/module_state.h"
#include "dravik/framework/object.h"
#include "dravik/platform/com_ptr.h"
#include "dravik/resources/ids.h"
#include "fade/fade.h"
#include "generic.h"
#include "watermark/watermark.h"
#include "wipe/wipe.h"

namespace dravik::module {

namespace {

// An effect's row: its description names it, identifies it and gives its
// script.
constexpr ClassEntry Row(const description::Effect& effect, CreateFn create) {
  return {effect.className, effect.clsid, create, effect.script};
}

// In the order of registration; the two generic classes are no effects.
constexpr ClassEntry kClasses[] = {
    {"DRPluginInfo", &CLSID_DRPluginInfo, &CreateDRPluginInfo, IDR_DRPLUGININFO},
    Row(crossfade::kCrossFade, &CreateVideoCrossFade),
    Row(fade::kFadeIn, &CreateVideoFadeIn),
    Row(watermark::kWatermark, &CreateVideoWatermark),
    Row(fade::kFadeOut, &CreateVideoFadeOut),
    Row(chromakey::kOverlay, &CreateVideoOverlay),
    Row(chromakey::kChromaKey, &CreateVideoChromaKey),
    Row(wipe::kWipe, &CreateVideoWipe),
    {"DRVideoEffectPlugin", &CLSID_DRVideoEffectPlugin, &CreateDRVideoEffectPlugin,
     IDR_DRVIDEOEFFECTPLUGIN},
};
constexpr std::size_t kClassCount = sizeof(kClasses) / sizeof(kClasses[0]);

// The class object's count. The module's own reference (count 1) does not
// keep the module loaded, every reference beyond it does; one mutex orders
// the count and the lock, so the module never looks unused while held.
class SharedClassObjectLock {
 public:
  // The module's own reference takes the count from 0 to 1 without a lock. The first outside one
  // makes it 2 and locks; a third changes nothing.
  long Increment() {
    std::lock_guard lock(m_mutex);
    const long count = ++m_count;
    if (count == 2) LockModule();
    return count;
  }
  long Decrement() {
    std::lock_guard lock(m_mutex);
    const long count = --m_count;
    // Only the step from 2 to 1 unlocks; the final step to 0 drops the module's own reference,
    // which never locked.
    if (count == 1) UnlockModule();
    return count;
  }
  long Value() const {
    std::lock_guard lock(m_mutex);
    return m_count;
  }

 private:
  mutable std::mutex m_mutex;
  long m_count = 0;
};

// The class object of one class.
class ClassFactory : public ObjectImpl<SharedClassObjectLock, ClassFactory, IClassFactory> {
 public:
  explicit ClassFactory(const ClassEntry& entry) : m_entry(entry) {}

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // An aggregating outer object must first ask for the inner IUnknown, as it needs that pointer
    // to control the inner object's lifetime.
    if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    return m_entry.create(outer, iid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) LockModule();
    else UnlockModule();
    return S_OK;
  }

 private:
  const ClassEntry& m_entry;
};
using ClassObject = ComObject<ClassFactory>;

std::mutex g_creation;  // serialises the first creation of each class object
std::atomic<ClassObject*> g_objects[kClassCount];

}  // namespace

std::span<const ClassEntry> ClassTable() { return kClasses; }

IClassFactory* ClassObjectFor(const ClassEntry& entry) {
  // The index comes from the entry's address, so the entry must be an element of kClasses itself
  // and not a copy.
  const std::size_t index = static_cast<std::size_t>(&entry - kClasses);
  if (ClassObject* object = g_objects[index].load(std::memory_order_acquire)) return object;
  std::lock_guard lock(g_creation);
  // Looks again, since another thread may have made the object while this one waited; the mutex
  // already gives the ordering, so a relaxed load is enough.
  ClassObject* object = g_objects[index].load(std::memory_order_relaxed);
  if (!object) {
    object = new (std::nothrow) ClassObject(entry);
    if (!object) return nullptr;
    // Counted before publishing: otherwise an outside reference could become number 1 and not lock
    // the module.
    object->AddRef();  // the module's own reference
    g_objects[index].store(object, std::memory_order_release);
  }
  return object;
}

void ReleaseClassObjects() {
  std::lock_guard lock(g_creation);
  for (auto& slot : g_objects) {
    // The exchange empties the slot, so a repeated call releases nothing twice.
    if (ClassObject* object = slot.exchange(nullptr)) object->Release();
  }
}

}  // namespace dravik::module
