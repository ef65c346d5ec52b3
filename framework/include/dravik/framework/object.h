// The object base: interface table, QueryInterface, reference counting,
// aggregation as the inner object, and one module lock per live object.
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "dravik/framework/module_state.h"
#include "dravik/platform/com.h"

namespace dravik {

// One row of an object's interface table: the identifier and how to reach
// that interface from the object. The first row is also the identity.
struct InterfaceEntry {
  const IID* iid;
  void* (*cast)(void* object);
};

template <class T, class I>
void* CastTo(void* object) {
  return static_cast<I*>(static_cast<T*>(object));
}

// State and helpers every object class derives from. The class lists its
// interfaces as `static const InterfaceEntry kInterfaces[]` ending in a row
// with a null iid; the final wrappers below supply IUnknown.
class ObjectRoot {
 public:
  ObjectRoot() { LockModule(); }
  virtual ~ObjectRoot() { UnlockModule(); }
  ObjectRoot(const ObjectRoot&) = delete;
  ObjectRoot& operator=(const ObjectRoot&) = delete;

  static HRESULT InternalQueryInterface(void* object, const InterfaceEntry* table, REFIID iid,
                                        void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown) {
      *out = table[0].cast(object);
      return S_OK;
    }
    for (const InterfaceEntry* e = table; e->iid; ++e) {
      if (*e->iid == iid) {
        *out = e->cast(object);
        return S_OK;
      }
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }

  // The controlling unknown when this object is the inner part of an
  // aggregate, else null.
  IUnknown* m_outer = nullptr;
};

// A standalone object: owns its reference count.
template <class T>
class ComObject final : public T {
 public:
  template <class... Args>
  explicit ComObject(Args&&... args) : T(std::forward<Args>(args)...) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    const HRESULT hr = ObjectRoot::InternalQueryInterface(static_cast<T*>(this), T::kInterfaces, iid, out);
    if (SUCCEEDED(hr)) AddRef();
    return hr;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> m_refs{0};
};

// The inner part of an aggregate: its interfaces' IUnknown methods go to
// the outer object.
template <class T>
class ContainedObject final : public T {
 public:
  explicit ContainedObject(IUnknown* outer) { this->m_outer = outer; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return this->m_outer->QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return this->m_outer->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return this->m_outer->Release(); }
};

// The non-delegating unknown that the outer object holds.
template <class T>
class AggregatedObject final : public IUnknown {
 public:
  explicit AggregatedObject(IUnknown* outer) : m_contained(outer) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown) {
      *out = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    const HRESULT hr = ObjectRoot::InternalQueryInterface(static_cast<T*>(&m_contained),
                                                          T::kInterfaces, iid, out);
    if (SUCCEEDED(hr)) static_cast<IUnknown*>(*out)->AddRef();
    return hr;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> m_refs{0};
  ContainedObject<T> m_contained;
};

// Creates an object of class T, standing alone or inside an aggregate, and
// asks it for `iid`; the class object's CreateInstance and the tests use it.
template <class T>
HRESULT CreateObject(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  IUnknown* unknown = nullptr;
  try {  // no exception may cross the component boundary
    if (outer) {
      unknown = new AggregatedObject<T>(outer);
    } else {
      auto* object = new ComObject<T>();
      unknown = static_cast<IUnknown*>(T::kInterfaces[0].cast(static_cast<T*>(object)));
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  unknown->AddRef();
  const HRESULT hr = unknown->QueryInterface(iid, out);
  unknown->Release();  // frees the object again when the query failed
  return hr;
}

}  // namespace dravik
