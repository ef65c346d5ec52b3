/*
 * Lends the host's picture and sound memory to effects through COM-style buffer objects. SetFrame
 * or SetAudio points an object at memory it does not copy, the getters hand out that pointer and
 * its size, and AllReleased tells whether references to a call's six buffers are still held.
 */
#include "host_frames.h"

namespace dravik::render {

void HostBufferObject::SetFrame(std::uint8_t* bgr, int width, int height) {
  m_data = bgr;
  m_width = width;
  m_height = height;
  // Three bytes a pixel with no row padding: 640 x 480 gives 921,600.
  m_length = static_cast<LONG>(3LL * width * height);
}

void HostBufferObject::SetAudio(std::int16_t* samples, int count) {
  m_data = reinterpret_cast<BYTE*>(samples);
  // `count` is in 16-bit samples over all channels, the length in bytes.
  m_length = static_cast<LONG>(2LL * count);
  m_width = 0;
  m_height = 0;
}

HRESULT HostBufferObject::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = InterfaceFor(iid);
  if (!*ppv) return E_NOINTERFACE;
  // The caller owns this reference and must release it, or AllReleased stays false.
  AddRef();
  return S_OK;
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
