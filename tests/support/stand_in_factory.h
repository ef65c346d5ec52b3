// The class object of a one-class stand-in module built for the tests. It
// lives as long as the module; references to it, server locks and the
// module's live objects all count in the module's own lock count, which
// DllCanUnloadNow reads.
#pragma once

#include <atomic>

#include "dravik/platform/object.h"

namespace dravik::testing {

// The stand-in module's objects: each live object holds one lock.
template <std::atomic<long>* Locks>
class StandInObjectLock : public NoModuleLock {
 public:
  StandInObjectLock() { ++*Locks; }
  ~StandInObjectLock() { --*Locks; }
};

// The class object: the module's own reference (the first) holds no lock,
// every reference beyond it holds one.
template <std::atomic<long>* Locks>
class StandInClassLock {
 public:
  long Increment() {
    const long count = ++m_count;
    if (count > 1) ++*Locks;
    return count;
  }
  long Decrement() {
    const long count = --m_count;
    if (count >= 1) --*Locks;
    return count;
  }
  long Value() const { return m_count.load(); }

 private:
  std::atomic<long> m_count{0};
};

// Object: a class on ObjectRoot; CreateInstance hands out the interface
// asked for of a new ComObject<Object>.
template <class Object, std::atomic<long>* Locks>
class StandInFactoryClass
    : public ObjectImpl<StandInClassLock<Locks>, StandInFactoryClass<Object, Locks>, IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return AnswerNew(new ComObject<Object>(), iid, ppv);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    lock ? ++*Locks : --*Locks;
    return S_OK;
  }
};

template <class Object, std::atomic<long>* Locks>
using StandInFactory = OwnedObject<StandInFactoryClass<Object, Locks>>;

}  // namespace dravik::testing
