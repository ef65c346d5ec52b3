// A host written the way any Windows host of the module would be: against
// the system headers and the header the system's IDL compiler makes from
// the module's type library, nothing else. It creates every class through
// the registry with CoCreateInstance, asks each for its plug-in
// information, runs one frame of every effect on its own media objects and
// checks that every reference it handed out came back.
//
// Prints one line per class, with a digest of each effect's output frame
// and audio block, so that runs on other architectures can be compared,
// and ends with "N passed, M failed".
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dravik_h.h"

namespace {

// The host's media interfaces; the module's type library does not describe
// them, so the host declares them itself.
// {60CC4875-0AD8-11D4-831C-00C04FA149F1}
const IID kIidSampleBuffer = {0x60CC4875, 0x0AD8, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};
// {60CC4877-0AD8-11D4-831C-00C04FA149F1}
const IID kIidVideoFormat = {0x60CC4877, 0x0AD8, 0x11D4, {0x83, 0x1C, 0x00, 0xC0, 0x4F, 0xA1, 0x49, 0xF1}};

struct SampleBuffer : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE HostMethod7(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE HostMethod8(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE HostMethod9(void*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSampleBuffer(BYTE** data, LONG* length, LONG* extra) = 0;
};

struct VideoFormat : IDispatch {
  virtual HRESULT STDMETHODCALLTYPE GetVideoSize(LONG* width, LONG* height, LONG* extra) = 0;
};

// Dispatch members a host's own object need not answer.
template <class Base>
struct NoDispatch : Base {
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
};

// One media object: a frame (24-bit, width x height) or an audio block. It
// lives on the host's stack; its count tells what the effect still holds.
class Media final : public NoDispatch<SampleBuffer> {
 public:
  Media(std::vector<BYTE>* bytes, LONG width, LONG height)
      : m_bytes(bytes), m_width(width), m_height(height) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
        IsEqualIID(iid, kIidSampleBuffer)) {
      *out = static_cast<SampleBuffer*>(this);
    } else if (m_width > 0 && IsEqualIID(iid, kIidVideoFormat)) {
      *out = &m_format;
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&m_refs)); }
  HRESULT STDMETHODCALLTYPE HostMethod7(void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE HostMethod8(void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE HostMethod9(void*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSampleBuffer(BYTE** data, LONG* length, LONG* extra) override {
    if (!data || !length || !extra) return E_POINTER;
    *data = m_bytes->data();
    *length = static_cast<LONG>(m_bytes->size());
    *extra = 0;
    return S_OK;
  }
  LONG References() const { return m_refs; }

 private:
  class Format final : public NoDispatch<VideoFormat> {
   public:
    explicit Format(Media* owner) : m_owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
      return m_owner->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner->Release(); }
    HRESULT STDMETHODCALLTYPE GetVideoSize(LONG* width, LONG* height, LONG* extra) override {
      if (!width || !height || !extra) return E_POINTER;
      *width = m_owner->m_width;
      *height = m_owner->m_height;
      *extra = 0;
      return S_OK;
    }

   private:
    Media* m_owner;
  };

  std::vector<BYTE>* m_bytes;
  LONG m_width;
  LONG m_height;
  LONG m_refs = 0;
  Format m_format{this};
};

std::uint32_t Fnv1a(const std::vector<BYTE>& bytes) {
  std::uint32_t h = 2166136261u;
  for (BYTE b : bytes) h = (h ^ b) * 16777619u;
  return h;
}

// Fixed inputs: two frames of gradients and two audio blocks, so that every
// run on every architecture computes the same bytes.
constexpr LONG kWidth = 64;
constexpr LONG kHeight = 48;
constexpr int kSamples = 800;

std::vector<BYTE> Frame(int seed) {
  std::vector<BYTE> f(3 * kWidth * kHeight);
  for (LONG y = 0; y < kHeight; ++y)
    for (LONG x = 0; x < kWidth; ++x) {
      BYTE* p = &f[3 * (y * kWidth + x)];
      p[0] = static_cast<BYTE>(x * 4 + seed);
      p[1] = static_cast<BYTE>(y * 5 + seed * 3);
      p[2] = static_cast<BYTE>((x ^ y) * 7 + seed * 11);
    }
  return f;
}

std::vector<BYTE> Audio(int seed) {
  std::vector<BYTE> a(2 * kSamples);
  for (int i = 0; i < kSamples; ++i) {
    const auto s = static_cast<std::int16_t>((i * 97 + seed * 1013) % 65536 - 32768);
    a[2 * i] = static_cast<BYTE>(s & 0xFF);
    a[2 * i + 1] = static_cast<BYTE>((s >> 8) & 0xFF);
  }
  return a;
}

enum class Kind { Information, Generic, Effect, PassThrough };

struct Class {
  const char* name;
  CLSID clsid;
  Kind kind;
};

int g_passed = 0;
int g_failed = 0;

void Check(bool ok, const char* name, const char* what, HRESULT hr = S_OK) {
  if (ok) {
    ++g_passed;
    return;
  }
  ++g_failed;
  std::printf("FAIL %s: %s (0x%08lX)\n", name, what, static_cast<unsigned long>(hr));
}

std::string Narrow(BSTR s) {
  if (!s) return "(null)";
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  return out;
}

void Information(const Class& c, IUnknown* object) {
  IDRPluginInfo* info = nullptr;
  HRESULT hr = object->QueryInterface(__uuidof(IDRPluginInfo), reinterpret_cast<void**>(&info));
  Check(SUCCEEDED(hr) && info, c.name, "no IDRPluginInfo", hr);
  if (!info) return;
  BSTR shortName = nullptr, fullName = nullptr, description = nullptr, company = nullptr;
  GUID companyId{}, productId{};
  hr = info->GetPluginInfo(&shortName, &fullName, &description, &company, &companyId, &productId);
  Check(SUCCEEDED(hr) && shortName && fullName, c.name, "GetPluginInfo", hr);
  LONG major = -1, minor = -1, build = -1;
  hr = info->GetPluginVersion(&major, &minor, &build);
  Check(SUCCEEDED(hr) && major >= 0, c.name, "GetPluginVersion", hr);
  std::printf("%s: \"%s\" version %ld.%ld.%ld\n", c.name, Narrow(fullName).c_str(), major, minor,
              build);
  // The strings are task memory.
  CoTaskMemFree(shortName);
  CoTaskMemFree(fullName);
  CoTaskMemFree(description);
  CoTaskMemFree(company);
  info->Release();
}

void OneFrame(const Class& c, IUnknown* object) {
  IDRVideoEffectPlugin* effect = nullptr;
  HRESULT hr =
      object->QueryInterface(__uuidof(IDRVideoEffectPlugin), reinterpret_cast<void**>(&effect));
  Check(SUCCEEDED(hr) && effect, c.name, "no IDRVideoEffectPlugin", hr);
  if (!effect) return;
  std::vector<BYTE> a = Frame(1), b = Frame(2), out(3 * kWidth * kHeight, 0x5A);
  std::vector<BYTE> audioA = Audio(1), audioB = Audio(2), audioOut(2 * kSamples, 0x5A);
  const std::vector<BYTE> before = out;
  {
    Media videoA(&a, kWidth, kHeight), videoB(&b, kWidth, kHeight), outVideo(&out, kWidth, kHeight);
    Media mediaA(&audioA, 0, 0), mediaB(&audioB, 0, 0), outAudio(&audioOut, 0, 0);
    hr = effect->Init();
    Check(SUCCEEDED(hr), c.name, "Init", hr);
    hr = effect->Start(2.0f, 60);
    Check(SUCCEEDED(hr), c.name, "Start", hr);
    hr = effect->ProcessFrame(&videoA, &videoB, &mediaA, &mediaB, &outVideo, &outAudio, 0.75f, 22);
    Check(SUCCEEDED(hr), c.name, "ProcessFrame", hr);
    LONG track = -1;
    hr = effect->End(&track);
    Check(SUCCEEDED(hr), c.name, "End", hr);
    hr = effect->Shutdown();
    Check(SUCCEEDED(hr), c.name, "Shutdown", hr);
    const LONG held = videoA.References() + videoB.References() + outVideo.References() +
                      mediaA.References() + mediaB.References() + outAudio.References();
    Check(held == 0, c.name, "references to the host's media objects kept after the frame");
    // The overlay leaves every buffer as it was; the others draw a frame.
    if (c.kind == Kind::PassThrough)
      Check(out == before, c.name, "the output frame was written");
    else
      Check(out != before, c.name, "the output frame was not written");
    std::printf("%s: frame %08lx audio %08lx track %ld\n", c.name,
                static_cast<unsigned long>(Fnv1a(out)), static_cast<unsigned long>(Fnv1a(audioOut)),
                track);
  }
  effect->Release();
}

}  // namespace

int main() {
  const Class classes[] = {
      {"DRPluginInfo", __uuidof(DRPluginInfo), Kind::Information},
      {"VideoCrossFade", __uuidof(VideoCrossFade), Kind::Effect},
      {"VideoFadeIn", __uuidof(VideoFadeIn), Kind::Effect},
      {"VideoWatermark", __uuidof(VideoWatermark), Kind::Effect},
      {"VideoFadeOut", __uuidof(VideoFadeOut), Kind::Effect},
      {"VideoOverlay", __uuidof(VideoOverlay), Kind::PassThrough},
      {"VideoChromaKey", __uuidof(VideoChromaKey), Kind::Effect},
      {"VideoWipe", __uuidof(VideoWipe), Kind::Effect},
      {"DRVideoEffectPlugin", __uuidof(DRVideoEffectPlugin), Kind::Generic},
  };
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) {
    std::printf("CoInitializeEx failed (0x%08lX)\n", static_cast<unsigned long>(hr));
    return 1;
  }
  for (const Class& c : classes) {
    IUnknown* object = nullptr;
    hr = CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                          reinterpret_cast<void**>(&object));
    Check(SUCCEEDED(hr) && object, c.name, "CoCreateInstance", hr);
    if (!object) continue;
    if (c.kind == Kind::Effect || c.kind == Kind::PassThrough) {
      Information(c, object);
      OneFrame(c, object);
    } else {
      // The two generic classes answer only for their own interface.
      const IID& own = c.kind == Kind::Information ? __uuidof(IDRPluginInfo)
                                                   : __uuidof(IDRVideoEffectPlugin);
      IUnknown* iface = nullptr;
      hr = object->QueryInterface(own, reinterpret_cast<void**>(&iface));
      Check(SUCCEEDED(hr) && iface, c.name, "its own interface", hr);
      if (iface) iface->Release();
    }
    const ULONG left = object->Release();
    Check(left == 0, c.name, "the object's last Release did not reach 0");
  }
  // Every object is gone, so the module may unload.
  CoFreeUnusedLibraries();
  CoUninitialize();
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
