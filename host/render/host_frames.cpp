#include "host_frames.h"

namespace dravik::render {

void HostBufferObject::SetFrame(std::uint8_t* bgr, int width, int height) {
  m_data = bgr;
  m_width = width;
  m_height = height;
  m_length = static_cast<LONG>(3LL * width * height);
}

void HostBufferObject::SetAudio(std::int16_t* samples, int count) {
  m_data = reinterpret_cast<BYTE*>(samples);
  m_length = static_cast<LONG>(2LL * count);
  m_width = 0;
  m_height = 0;
}

HRESULT HostBufferObject::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_HostSampleBuffer || iid == IID_IDispatch) {
    *ppv = static_cast<HostSampleBuffer*>(this);
  } else if (iid == IID_HostVideoFormat) {
    *ppv = static_cast<HostVideoFormat*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

HRESULT HostBufferObject::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
HRESULT HostBufferObject::GetTypeInfo(UINT, LCID, ITypeInfo** out) {
  if (out) *out = nullptr;
  return DISP_E_BADINDEX;
}
HRESULT HostBufferObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return DISP_E_UNKNOWNNAME;
}
HRESULT HostBufferObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                 UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

HRESULT HostBufferObject::GetSampleBuffer(BYTE** data, LONG* length, LONG* extra) {
  if (!data || !length || !extra) return E_POINTER;
  *data = m_data;
  *length = m_length;
  *extra = 0;
  return S_OK;
}

HRESULT HostBufferObject::GetVideoSize(LONG* width, LONG* height, LONG* extra) {
  if (!width || !height || !extra) return E_POINTER;
  *width = m_width;
  *height = m_height;
  *extra = 0;
  return S_OK;
}

bool HostCallObjects::AllReleased() const {
  for (const HostBufferObject* o : {&videoA, &videoB, &audioA, &audioB, &outVideo, &outAudio}) {
    if (o->OutstandingReferences() != 0) return false;
  }
  return true;
}

}  // namespace dravik::render
