// What every host media object answers besides its buffer and size: the
// dispatch part of its dual interfaces (the host's type library is not
// present, so it describes nothing) and the host's own slots 7 to 9.
#pragma once

#include "dravik/contract/interfaces.h"

namespace dravik::hostmedia {

// IUnknown, IDispatch and HostSampleBuffer lead to the first interface,
// HostVideoFormat to the second.
template <class Derived>
class HostObjectBase : public Implements<Derived, HostSampleBuffer, HostVideoFormat,
                                         Via<IDispatch, HostSampleBuffer>> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    if (out) *out = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE HostMethod7(void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE HostMethod8(void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE HostMethod9(void*) override { return E_NOTIMPL; }

  IUnknown* Unknown() { return static_cast<HostSampleBuffer*>(this); }
};

}  // namespace dravik::hostmedia
