// A stand-in module for the render host's tests: one two-clip effect under
// the cross fade's class identifier that, as DRAVIK_HOLDING_EFFECT says,
// releases everything it obtains ("release"), keeps a reference to the
// first frame of every call ("keep"), keeps it and fails the call
// ("keep-and-fail"), releases everything and fails the call for frame N
// of its span ("fail-at-N"), or releases everything and, in its first call,
// makes the file $DRAVIK_HOLDING_GATE.waiting and waits until the file
// $DRAVIK_HOLDING_GATE exists ("wait"), so a test can act while a run is
// under way. The references it keeps are never given back.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "dravik/contract/interfaces.h"
#include "dravik/platform/runtime.h"
#include "support/stand_in_factory.h"

namespace dravik {
namespace {

std::atomic<long> g_locks{0};

std::string Mode() {
  const char* mode = std::getenv("DRAVIK_HOLDING_EFFECT");
  return mode ? mode : "release";
}

BSTR TaskString(const char16_t* text) {
  const std::size_t n = std::char_traits<char16_t>::length(text);
  auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((n + 1) * sizeof(OLECHAR)));
  if (out) std::memcpy(out, text, (n + 1) * sizeof(OLECHAR));
  return out;
}

// The dispatch part neither interface needs here.
template <class I>
struct NoDispatch : I {
  using Interface = I;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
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
};

class HoldingEffect
    : public ObjectImpl<testing::StandInObjectLock<&g_locks>, HoldingEffect,
                        NoDispatch<IDRVideoEffectPlugin>, NoDispatch<IDRPluginInfo>,
                        Via<IDispatch, IDRVideoEffectPlugin>> {
 public:
  // IDRVideoEffectPlugin
  HRESULT STDMETHODCALLTYPE Init() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Start(float, LONG) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ProcessFrame(IUnknown* videoA, IUnknown*, IUnknown*, IUnknown*,
                                         IUnknown*, IUnknown*, float, LONG frame) override {
    const std::string mode = Mode();
    const bool failAt = mode.rfind("fail-at-", 0) == 0;
    IUnknown* kept = nullptr;
    if (videoA) videoA->QueryInterface(IID_HostSampleBuffer, reinterpret_cast<void**>(&kept));
    if ((mode == "release" || mode == "wait" || failAt) && kept) kept->Release();
    const char* gateName = std::getenv("DRAVIK_HOLDING_GATE");
    if (mode == "wait" && frame == 0 && gateName) {
      const std::string gate = gateName;
      // With what the host set for the module's threads, which a test reads.
      const char* threads = std::getenv("DRAVIK_THREADS");
      std::ofstream(gate + ".waiting") << "in the span; DRAVIK_THREADS=" << (threads ? threads : "unset");
      while (!std::filesystem::exists(gate)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (failAt) return std::atol(mode.c_str() + 8) == frame ? E_FAIL : S_OK;
    return mode == "keep-and-fail" ? E_FAIL : S_OK;
  }
  HRESULT STDMETHODCALLTYPE End(LONG* track) override {
    if (track) *track = 2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Shutdown() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetDuration(double* d) override {
    if (!d) return E_POINTER;
    *d = 0.5;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEffectBeginOffset(double* d) override {
    if (!d) return E_POINTER;
    *d = -0.5;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEffectEndOffset(double* d) override { return GetEffectBeginOffset(d); }

  // IDRPluginInfo
  HRESULT STDMETHODCALLTYPE GetPluginInfo(BSTR* shortName, BSTR* fullName, BSTR* description,
                                          BSTR* companyName, GUID* companyID, GUID* productID) override {
    if (shortName) *shortName = TaskString(u"CrossFade");
    if (fullName) *fullName = TaskString(u"Holding cross fade");
    if (description) *description = TaskString(u"");
    if (companyName) *companyName = TaskString(u"");
    if (companyID) *companyID = GUID_NULL;
    if (productID) *productID = GUID_NULL;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPluginVersion(LONG* a, LONG* b, LONG* c) override {
    if (!a || !b || !c) return E_POINTER;
    *a = 1;
    *b = *c = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPluginType(GUID* type) override {
    if (!type) return E_POINTER;
    *type = PluginTypeTwoClip;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DoPluginProperties() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetPluginIcon(IUnknown**) override { return E_ICON_CANTLOAD; }
  HRESULT STDMETHODCALLTYPE MakeDuplicateInstance(IUnknown**) override { return E_NOTIMPL; }
};

testing::StandInFactory<HoldingEffect, &g_locks> g_factory;

}  // namespace
}  // namespace dravik

DRAVIK_EXPORT_C HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != dravik::CLSID_VideoCrossFade) return CLASS_E_CLASSNOTAVAILABLE;
  return dravik::g_factory.QueryInterface(iid, ppv);
}

DRAVIK_EXPORT_C HRESULT DllCanUnloadNow() { return dravik::g_locks == 0 ? S_OK : S_FALSE; }
