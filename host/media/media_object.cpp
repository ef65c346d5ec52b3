#include "dravik/hostmedia/media_object.h"

#include <algorithm>

namespace dravik::hostmedia {

namespace {
const char* InterfaceName(const IID& iid) {
  if (iid == IID_HostSampleBuffer) return "HostSampleBuffer";
  if (iid == IID_HostVideoFormat) return "HostVideoFormat";
  if (iid == IID_IUnknown) return "IUnknown";
  return "other";
}
}  // namespace

MediaObject::MediaObject(std::string name, CallLog* log) : m_name(std::move(name)), m_log(log) {}

void MediaObject::Log(const std::string& what) {
  if (m_log) m_log->entries.push_back(m_name + "." + what);
}

int MediaObject::QueryCount(const IID& iid) const {
  return static_cast<int>(std::count(m_queries.begin(), m_queries.end(), iid));
}

HRESULT MediaObject::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  m_queries.push_back(iid);
  Log(std::string("QueryInterface(") + InterfaceName(iid) + ")");
  for (const auto& [failing, status] : m_queryFailures) {
    if (failing == iid) return status;
  }
  *ppv = InterfaceFor(iid);
  if (!*ppv) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG MediaObject::AddRef() {
  const ULONG now = ++m_refs;
  long peak = m_peak.load();
  while (static_cast<long>(now) > peak && !m_peak.compare_exchange_weak(peak, now)) {
  }
  return now;
}

ULONG MediaObject::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT MediaObject::GetSampleBuffer(BYTE** data, LONG* length, LONG* extra) {
  ++m_bufferCalls;
  Log("GetSampleBuffer");
  if (FAILED(m_bufferFailure)) return m_bufferFailure;
  if (!data || !length || !extra) return E_POINTER;
  *data = m_data;
  *length = m_length;
  *extra = 0;
  return S_OK;
}

HRESULT MediaObject::GetVideoSize(LONG* width, LONG* height, LONG* extra) {
  ++m_sizeCalls;
  Log("GetVideoSize");
  if (FAILED(m_sizeFailure)) return m_sizeFailure;
  if (!width || !height || !extra) return E_POINTER;
  *width = m_width;
  *height = m_height;
  *extra = 0;
  return S_OK;
}

}  // namespace dravik::hostmedia
