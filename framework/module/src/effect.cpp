#include "dravik/framework/effect.h"

#include <cstring>
#include <new>

#include "dravik/platform/runtime.h"

namespace dravik {

using platform::ResourceScope;

HRESULT PluginEntryPart::GetInfoInterfaceId(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = IID_IDRPluginInfo;
  return S_OK;
}

HRESULT EffectEntryPart::GetEffectInterfaceId(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = IID_IDRVideoEffectPlugin;
  return S_OK;
}

HRESULT MakeIconPicture(unsigned bitmapId, IPicture** picture) {
  HBITMAP bitmap = nullptr;
  try {  // a bitmap without the memory to load it cannot be loaded
    bitmap = LoadBitmapW(platform::CurrentResourceModule(), MAKEINTRESOURCEW(bitmapId));
  } catch (const std::bad_alloc&) {
    return E_ICON_CANTLOAD;
  }
  if (!bitmap) return E_ICON_CANTLOAD;
  PICTDESC desc{};
  desc.cbSizeofstruct = sizeof(PICTDESC);
  desc.picType = PICTYPE_BITMAP;
  desc.bmp.hbitmap = bitmap;
  desc.bmp.hpal = nullptr;
  // The picture owns the bitmap from here on and frees it with itself.
  const HRESULT hr = OleCreatePictureIndirect(&desc, IID_IPicture, TRUE,
                                              reinterpret_cast<void**>(picture));
  if (FAILED(hr)) {
    DeleteObject(bitmap);  // not handed over, so it is still ours
    return E_ICON_CANTLOAD;
  }
  if (!*picture) return E_ICON_NOPICTURE;
  return S_OK;
}

EffectBase::EffectBase(const description::Effect& described) : m_described(described) {}

EffectBase::~EffectBase() {
  if (m_icon) m_icon->Release();
}

HRESULT EffectBase::Init() {
  ResourceScope scope(ModuleInstance());
  return S_OK;
}

HRESULT EffectBase::Start(float totalTime, LONG totalFrames) {
  ResourceScope scope(ModuleInstance());
  m_totalTime = totalTime;
  m_totalFrames = totalFrames;
  return S_OK;
}

HRESULT EffectBase::End(LONG* currentVideoTrack) {
  ResourceScope scope(ModuleInstance());
  if (currentVideoTrack) *currentVideoTrack = 2;
  return S_OK;
}

HRESULT EffectBase::Shutdown() {
  ResourceScope scope(ModuleInstance());
  return S_OK;
}

// The queries below test their pointer although hosts pass valid addresses:
// a null one answers E_POINTER instead of a write through null.
HRESULT EffectBase::GetDuration(double* duration) {
  if (!duration) return E_POINTER;
  *duration = m_duration;
  return S_OK;
}

namespace {
HRESULT WriteOffset(description::Offset rule, double duration, double* offset) {
  if (rule == description::Offset::Unwritten) return S_OK;
  if (!offset) return E_POINTER;
  *offset = rule == description::Offset::MinusDuration ? -duration : 0.0;
  return S_OK;
}
}  // namespace

HRESULT EffectBase::GetEffectBeginOffset(double* offset) {
  ResourceScope scope(ModuleInstance());
  return WriteOffset(m_described.begin, m_duration, offset);
}

HRESULT EffectBase::GetEffectEndOffset(double* offset) {
  ResourceScope scope(ModuleInstance());
  return WriteOffset(m_described.end, m_duration, offset);
}

HRESULT EffectBase::ProcessFrame(IUnknown* videoA, IUnknown* videoB, IUnknown* audioA,
                                 IUnknown* audioB, IUnknown* outVideo, IUnknown* outAudio,
                                 float curTime, LONG) {
  ResourceScope scope(ModuleInstance());
  return Process({videoA, videoB, audioA, audioB, outVideo, outAudio}, curTime);
}

namespace {
// A string that cannot be made, whichever allocation fails, is handed out
// as null; no exception may cross the component boundary.
BSTR CopyToTaskString(std::string_view text) {
  OleString wide;
  try {
    wide = platform::AnsiToWide(text);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  auto* out = static_cast<OLECHAR*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
  if (!out) return nullptr;
  std::memcpy(out, wide.data(), wide.size() * sizeof(OLECHAR));
  out[wide.size()] = 0;
  return out;
}
}  // namespace

HRESULT EffectBase::GetPluginInfo(BSTR* shortName, BSTR* fullName, BSTR* description,
                                  BSTR* companyName, GUID* companyID, GUID* productID) {
  // The texts and identifiers are the description's, fixed for the class.
  if (shortName) *shortName = CopyToTaskString(m_described.shortName);
  if (fullName) *fullName = CopyToTaskString(m_described.fullName);
  if (description) *description = CopyToTaskString(m_described.description);
  if (companyName) *companyName = CopyToTaskString(description::kCompanyName);
  if (companyID) *companyID = CompanyIdTamberlin;
  if (productID) *productID = ProductIdDravik;
  return S_OK;
}

HRESULT EffectBase::GetPluginVersion(LONG* major, LONG* minor, LONG* build) {
  if (!major || !minor || !build) return E_POINTER;
  *major = 1;
  *minor = 0;
  *build = 0;
  return S_OK;
}

HRESULT EffectBase::GetPluginType(GUID* type) {
  if (!type) return E_POINTER;
  *type = m_described.PluginType();
  return S_OK;
}

HRESULT EffectBase::DoPluginProperties() {
  ResourceScope scope(ModuleInstance());
  // A dialog that cannot be made (out of memory) is one the user never
  // confirmed: the settings stay and the call still answers 0.
  try {
    RunProperties();
  } catch (...) {
  }
  return S_OK;
}

HRESULT EffectBase::GetPluginIcon(IUnknown** icon) {
  ResourceScope scope(ModuleInstance());
  if (!m_icon) {
    const HRESULT hr = MakeIconPicture(m_described.icon, &m_icon);
    if (FAILED(hr)) return hr;
  }
  if (icon) {
    *icon = m_icon;
    m_icon->AddRef();
  }
  return S_OK;
}

HRESULT EffectBase::MakeDuplicateInstance(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return CoCreateInstance(*m_described.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDRPluginInfo,
                          reinterpret_cast<void**>(object));
}

}  // namespace dravik
