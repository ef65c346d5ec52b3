// Building blocks of late-bound calls: variants of each kind the tests pass,
// name look-up, and a cross fade reached through both of its dual
// interfaces.
#pragma once

#include "dravik/platform/runtime.h"
#include "module_fixture.h"

namespace dravik::testing {

inline VARIANT Of(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}
inline VARIANT I4(LONG x) {
  VARIANT v = Of(VT_I4);
  v.lVal = x;
  return v;
}
inline VARIANT R4(float x) {
  VARIANT v = Of(VT_R4);
  v.fltVal = x;
  return v;
}
inline VARIANT R8(double x) {
  VARIANT v = Of(VT_R8);
  v.dblVal = x;
  return v;
}
inline VARIANT Unk(IUnknown* p) {
  VARIANT v = Of(VT_UNKNOWN);
  v.punkVal = p;
  return v;
}
inline VARIANT Error(SCODE code) {
  VARIANT v = Of(VT_ERROR);
  v.scode = code;
  return v;
}
// A reference to a `vt` at `p`, which may be null.
inline VARIANT ByRef(VARTYPE vt, void* p) {
  VARIANT v = Of(static_cast<VARTYPE>(VT_BYREF | vt));
  v.byref = p;
  return v;
}
inline VARIANT Record(GUID* g) {
  VARIANT v = Of(static_cast<VARTYPE>(VT_BYREF | VT_RECORD));
  v.pvRecord = g;
  return v;
}

// DISPID_UNKNOWN, after a failed expectation, when `name` is not found.
inline DISPID IdOf(IDispatch* d, const char16_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(d->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK) << platform::WideToUtf8(name);
  return id;
}

// A cross fade and its information interface, released before the module.
class CrossFadeLateBindingTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    plugin = Create<IDRVideoEffectPlugin>(CLSID_VideoCrossFade, IID_IDRVideoEffectPlugin);
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin.As(IID_IDRPluginInfo, &info), S_OK);
  }
  void TearDown() override {
    plugin.Reset();
    info.Reset();
    ModuleTest::TearDown();
  }

  ComPtr<IDRVideoEffectPlugin> plugin;
  ComPtr<IDRPluginInfo> info;
};

}  // namespace dravik::testing
