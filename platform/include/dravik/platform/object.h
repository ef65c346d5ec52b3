// The object base of every component object: the interface list named once
// per class (it is the QueryInterface table), identifiers as a trait of the
// interface, reference counting, and aggregation as the inner object.
//
// A class derives from Implements<Class, I1, I2, ...> (or names its table as
// `using Interfaces = InterfaceTable<Class, ...>` over bases it already has)
// and is made as one of the final wrappers below, which supply IUnknown:
//   ComObject<T>        standalone, freed by its last Release
//   OwnedObject<T>      its owner holds the first reference and frees it
//   PartObject<T>       counts on the object it is part of
//   AggregatedObject<T> the inner part of an aggregate (with ContainedObject)
// The module adds its lock policy in dravik/framework/object.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>

#include "dravik/platform/com.h"

namespace dravik {

// InterfaceId<I>::value is I's identifier; each interface specialises it
// once, in the header that declares the interface.
template <class I>
struct InterfaceId;
template <class I>
inline constexpr const IID& IidOf = InterfaceId<I>::value;

template <> struct InterfaceId<IUnknown> { static constexpr const IID& value = IID_IUnknown; };
template <> struct InterfaceId<IClassFactory> { static constexpr const IID& value = IID_IClassFactory; };
template <> struct InterfaceId<IDispatch> { static constexpr const IID& value = IID_IDispatch; };
template <> struct InterfaceId<ITypeInfo> { static constexpr const IID& value = IID_ITypeInfo; };
template <> struct InterfaceId<ITypeLib> { static constexpr const IID& value = IID_ITypeLib; };
template <> struct InterfaceId<ISequentialStream> { static constexpr const IID& value = IID_ISequentialStream; };
template <> struct InterfaceId<IStream> { static constexpr const IID& value = IID_IStream; };
template <> struct InterfaceId<IPicture> { static constexpr const IID& value = IID_IPicture; };

// A table row that answers Asked's identifier with the Part interface: the
// IDispatch of a dual interface, or an interface's base.
template <class Asked, class Part>
struct Via {};

// One row of an interface table: the identifier and how to reach that
// interface from the object. The first row is also the identity.
struct InterfaceEntry {
  const IID* iid;
  void* (*cast)(void* object);
};

namespace object_detail {

template <class T, class I>
void* CastTo(void* object) {
  return static_cast<I*>(static_cast<T*>(object));
}

// A table entry is an interface, an implementation of one that names it as
// `Interface` (DispatchImpl<I>), or a Via row.
template <class E>
struct Entry {
  using Asked = E;
  using Part = E;
};
template <class E>
  requires requires { typename E::Interface; }
struct Entry<E> {
  using Asked = typename E::Interface;
  using Part = typename E::Interface;
};
template <class A, class P>
struct Entry<Via<A, P>> {
  using Asked = A;
  using Part = P;
};

// The bases Implements derives from: every entry but the Via rows.
template <class... E>
struct Bases {};
template <class E, class... Rest>
struct Bases<E, Rest...> : E, Bases<Rest...> {};
template <class A, class P, class... Rest>
struct Bases<Via<A, P>, Rest...> : Bases<Rest...> {};

}  // namespace object_detail

template <class T, class... Entries>
struct InterfaceTable {
  static_assert(sizeof...(Entries) > 0, "an object answers at least one interface");
  static constexpr InterfaceEntry kRows[] = {
      {&IidOf<typename object_detail::Entry<Entries>::Asked>,
       &object_detail::CastTo<T, typename object_detail::Entry<Entries>::Part>}...};
};

// The platform's and the hosts' objects count their references and do not
// lock any module.
class NoModuleLock {
 public:
  long Increment() { return ++m_count; }
  long Decrement() { return --m_count; }
  long Value() const { return m_count.load(); }

 private:
  // Signed, so that a release beyond the references taken shows as such.
  std::atomic<long> m_count{0};
};

// What every object class derives from: its reference count, kept by the
// lock policy (Increment, Decrement and Value of the count), which may also
// lock a module while the object lives or while it is referenced.
//
// A class may answer a query in its own way with a public
//   std::optional<HRESULT> OnQuery(REFIID iid, void** out)
// run before the table (a value answers the query as it stands; `*out` is
// null on entry), watch its count with `void OnAddRef(long count)`, and
// decide what a release to zero or below does with
// `ULONG OnLastRelease(long left)` (by default ComObject frees the object
// at zero and the others keep it).
template <class Policy = NoModuleLock>
class ObjectRoot {
 public:
  ObjectRoot(const ObjectRoot&) = delete;
  ObjectRoot& operator=(const ObjectRoot&) = delete;

  // References held now.
  long ReferenceCount() const { return m_refs.Value(); }

 protected:
  ObjectRoot() = default;
  virtual ~ObjectRoot() = default;

 public:
  Policy m_refs;  // for the wrappers
};

template <class Policy, class Derived, class... Entries>
class ObjectImpl : public ObjectRoot<Policy>, public object_detail::Bases<Entries...> {
 public:
  using Interfaces = InterfaceTable<Derived, Entries...>;

  // One IUnknown over all the interfaces, so that a call through the class
  // is not ambiguous; the wrappers define it.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override = 0;
  ULONG STDMETHODCALLTYPE AddRef() override = 0;
  ULONG STDMETHODCALLTYPE Release() override = 0;
};

// An object of the platform or a host: it answers Entries, in that order,
// the first being its identity.
template <class Derived, class... Entries>
using Implements = ObjectImpl<NoModuleLock, Derived, Entries...>;

namespace object_detail {

// Finds `iid` in T's table; adds no reference. IUnknown is the first row.
template <class T>
HRESULT FindInterface(T* object, REFIID iid, void** out) {
  const auto& rows = T::Interfaces::kRows;
  if (iid == IID_IUnknown) {
    *out = rows[0].cast(object);
    return S_OK;
  }
  for (const InterfaceEntry& row : rows) {
    if (*row.iid == iid) {
      *out = row.cast(object);
      return S_OK;
    }
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// QueryInterface of T: its hook, then its table, with the reference taken
// through the interface handed out (so an aggregate's inner interfaces
// count on the outer object).
template <class T>
HRESULT Query(T* object, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if constexpr (requires { object->OnQuery(iid, out); }) {
    if (const std::optional<HRESULT> answer = object->OnQuery(iid, out)) return *answer;
  }
  const HRESULT hr = FindInterface(object, iid, out);
  if (SUCCEEDED(hr)) static_cast<IUnknown*>(*out)->AddRef();
  return hr;
}

template <class T>
ULONG Increment(T* object) {
  const long count = object->m_refs.Increment();
  if constexpr (requires { object->OnAddRef(count); }) object->OnAddRef(count);
  return static_cast<ULONG>(count);
}

template <class T>
constexpr bool kHasLastRelease = requires(T* object, long left) { object->OnLastRelease(left); };

}  // namespace object_detail

// A standalone object on the heap: its last Release frees it.
template <class T>
class ComObject final : public T {
 public:
  template <class... Args>
  explicit ComObject(Args&&... args) : T(std::forward<Args>(args)...) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return object_detail::Query(static_cast<T*>(this), iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return object_detail::Increment(static_cast<T*>(this)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = this->m_refs.Decrement();
    if (left > 0) return static_cast<ULONG>(left);
    if constexpr (object_detail::kHasLastRelease<T>) {
      return static_cast<T*>(this)->OnLastRelease(left);
    } else {
      if (left == 0) delete this;
      return static_cast<ULONG>(left);
    }
  }
};

// An object whose owner holds the first reference, on the heap, on the
// stack or as a member: the count never frees it (unless the class's
// OnLastRelease does).
template <class T>
class OwnedObject final : public T {
 public:
  template <class... Args>
  explicit OwnedObject(Args&&... args) : T(std::forward<Args>(args)...) {
    this->m_refs.Increment();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return object_detail::Query(static_cast<T*>(this), iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return object_detail::Increment(static_cast<T*>(this)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = this->m_refs.Decrement();
    if constexpr (object_detail::kHasLastRelease<T>) {
      if (left <= 0) return static_cast<T*>(this)->OnLastRelease(left);
    }
    return static_cast<ULONG>(left);
  }
};

// An object that lives exactly as long as the one it is part of: it answers
// its own table, and its references are that object's.
template <class T>
class PartObject final : public T {
 public:
  template <class... Args>
  explicit PartObject(IUnknown* whole, Args&&... args)
      : T(std::forward<Args>(args)...), m_whole(whole) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return object_detail::Query(static_cast<T*>(this), iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_whole->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return m_whole->Release(); }

 private:
  IUnknown* m_whole;
};

// The inner part of an aggregate: its interfaces' IUnknown methods go to
// the outer object.
template <class T>
class ContainedObject final : public T {
 public:
  explicit ContainedObject(IUnknown* outer) : m_outer(outer) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    return m_outer->QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return m_outer->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return m_outer->Release(); }

 private:
  IUnknown* m_outer;
};

// The non-delegating unknown that the outer object holds; the count is the
// inner object's own.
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
    return object_detail::Query(static_cast<T*>(&m_contained), iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return object_detail::Increment(static_cast<T*>(&m_contained)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = m_contained.m_refs.Decrement();
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 private:
  ContainedObject<T> m_contained;
};

// Creates an object of class T, standing alone or inside an aggregate, and
// asks it for `iid`; class objects' CreateInstance and the tests use it.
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
      unknown = static_cast<IUnknown*>(T::Interfaces::kRows[0].cast(static_cast<T*>(object)));
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  unknown->AddRef();
  const HRESULT hr = unknown->QueryInterface(iid, out);
  unknown->Release();  // frees the object again when the query failed
  return hr;
}

// Hands out interface `iid` of a new standalone object, which goes again
// when the query fails.
template <class T>
HRESULT AnswerNew(ComObject<T>* object, REFIID iid, void** out) {
  if (!object) {
    if (out) *out = nullptr;
    return E_OUTOFMEMORY;
  }
  object->AddRef();
  const HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

}  // namespace dravik
