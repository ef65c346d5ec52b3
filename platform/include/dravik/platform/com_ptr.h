// An owning interface reference that releases on every path.
#pragma once

#include <utility>

#include "dravik/platform/com.h"

namespace dravik {

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes over a reference the caller already owns.
  static ComPtr Attach(T* p) {
    ComPtr r;
    r.m_p = p;
    return r;
  }
  ComPtr(const ComPtr& o) : m_p(o.m_p) {
    if (m_p) m_p->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(m_p, o.m_p);
    return *this;
  }
  ~ComPtr() { Reset(); }

  void Reset() {
    if (m_p) std::exchange(m_p, nullptr)->Release();
  }
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // Out-parameter address; drops what was held first.
  T** Put() {
    Reset();
    return &m_p;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  T* Detach() { return std::exchange(m_p, nullptr); }

  template <class U>
  HRESULT As(REFIID iid, ComPtr<U>* out) const {
    if (!m_p) return E_POINTER;
    return m_p->QueryInterface(iid, out->PutVoid());
  }

 private:
  T* m_p = nullptr;
};

}  // namespace dravik
