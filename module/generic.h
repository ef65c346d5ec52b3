// The generic classes DRPluginInfo and DRVideoEffectPlugin: they carry the
// two interfaces under their own class identifiers and do no work.
#pragma once

#include "dravik/framework/dispatch.h"
#include "dravik/contract/interfaces.h"
#include "dravik/framework/object.h"

namespace dravik::module {

// The methods answer with fixed statuses and never touch their arguments, so null pointers are
// accepted throughout.
class CDRPluginInfo
    : public ModuleImplements<CDRPluginInfo, DispatchImpl<IDRPluginInfo>,
                              Via<IDispatch, IDRPluginInfo>> {
 public:
  HRESULT STDMETHODCALLTYPE GetPluginInfo(BSTR*, BSTR*, BSTR*, BSTR*, GUID*, GUID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetPluginVersion(LONG*, LONG*, LONG*) override { return E_NOTIMPL; }
  // S_OK comes without a GUID being written, so a caller has to initialise its variable before
  // asking.
  HRESULT STDMETHODCALLTYPE GetPluginType(GUID*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DoPluginProperties() override { return S_OK; }
  // Success does not mean an object came back: a caller that will release the pointer must have
  // set it to null first.
  HRESULT STDMETHODCALLTYPE GetPluginIcon(IUnknown**) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE MakeDuplicateInstance(IUnknown**) override { return S_OK; }
};

// A host learns from the status of Init or Start that this class cannot render; the timing queries
// succeed and do not reveal it.
class CDRVideoEffectPlugin
    : public ModuleImplements<CDRVideoEffectPlugin, DispatchImpl<IDRVideoEffectPlugin>,
                              Via<IDispatch, IDRVideoEffectPlugin>> {
 public:
  HRESULT STDMETHODCALLTYPE Init() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Start(float, LONG) override { return E_NOTIMPL; }
  // No reference on the passed objects is taken or released.
  HRESULT STDMETHODCALLTYPE ProcessFrame(IUnknown*, IUnknown*, IUnknown*, IUnknown*, IUnknown*,
                                         IUnknown*, float, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE End(LONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Shutdown() override { return E_NOTIMPL; }
  // The queries answer success and leave their out-values alone.
  HRESULT STDMETHODCALLTYPE GetDuration(double*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetEffectBeginOffset(double*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetEffectEndOffset(double*) override { return S_OK; }
};

// Both match CreateFn, so the class table can store them. When called through ClassFactory, *out
// is already null and a non-null outer comes only with IID_IUnknown.
HRESULT CreateDRPluginInfo(IUnknown* outer, REFIID iid, void** out);
HRESULT CreateDRVideoEffectPlugin(IUnknown* outer, REFIID iid, void** out);

}  // namespace dravik::module
