// IDispatch for the dual interfaces, driven by type information.
#pragma once

#include "dravik/platform/object.h"

namespace dravik {

// Where an interface's dispatch part takes its type information from.
enum class TypeInfoSource {
  Module,  // the module's own type library
  Host,    // the host application's type library (IPluginEntry)
};

// Type information of one interface; fails when the library does not
// describe it.
HRESULT LoadInterfaceTypeInfo(TypeInfoSource source, REFIID iid, ITypeInfo** out);
HRESULT DispatchGetIDsOfNames(TypeInfoSource source, REFIID iid, LPOLESTR* names, UINT count,
                              DISPID* ids);
// Calls the method of interface `itf` that `id` names, through its slot.
HRESULT DispatchInvoke(TypeInfoSource source, REFIID iid, void* itf, DISPID id, WORD flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* argErr);

// The IDispatch methods of dual interface I; as a table entry it stands
// for I.
template <class I, TypeInfoSource Source = TypeInfoSource::Module>
class DispatchImpl : public I {
 public:
  using Interface = I;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return LoadInterfaceTypeInfo(Source, IidOf<I>, out);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispatchGetIDsOfNames(Source, IidOf<I>, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
    if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return DispatchInvoke(Source, IidOf<I>, static_cast<I*>(this), id, flags, params, result, excep,
                          argErr);
  }
};

}  // namespace dravik
