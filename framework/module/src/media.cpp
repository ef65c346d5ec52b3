/*
 * Fetches host buffers and frame sizes through COM interfaces and turns their signed LONG results
 * into checked sizes. The two getters write their outputs only on success.
 */
#include "dravik/framework/media.h"

#include <cstdint>

namespace dravik {

HRESULT QuerySampleBuffer(IUnknown* object, ComPtr<HostSampleBuffer>* out) {
  return object->QueryInterface(IID_HostSampleBuffer, out->PutVoid());
}

HRESULT QueryVideoFormat(IUnknown* object, ComPtr<HostVideoFormat>* out) {
  return object->QueryInterface(IID_HostVideoFormat, out->PutVoid());
}

HRESULT GetHostBuffer(HostSampleBuffer* buffer, HostBuffer* out) {
  BYTE* data = nullptr;
  LONG length = 0;
  LONG extra = 0;
  const HRESULT hr = buffer->GetSampleBuffer(&data, &length, &extra);
  if (FAILED(hr)) return hr;
  // Null data passes only with length 0. The sign is tested before the cast, which would turn -1
  // into a huge size.
  if (length < 0 || (!data && length != 0)) return E_INVALIDARG;
  out->data = data;
  out->length = static_cast<std::size_t>(length);
  return S_OK;
}

HRESULT GetFrameSize(HostVideoFormat* format, LONG* width, LONG* height, std::size_t* frameBytes) {
  LONG w = 0;
  LONG h = 0;
  LONG extra = 0;
  const HRESULT hr = format->GetVideoSize(&w, &h, &extra);
  if (FAILED(hr)) return hr;
  if (w < 0 || h < 0) return E_INVALIDARG;
  // Widened first, so even two maximal LONGs cannot overflow: 40000 x 20000 gives 2400000000,
  // above INT32_MAX, and is refused.
  const std::uint64_t bytes = 3ull * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  if (bytes > static_cast<std::uint64_t>(INT32_MAX)) return E_INVALIDARG;
  *width = w;
  *height = h;
  *frameBytes = static_cast<std::size_t>(bytes);
  return S_OK;
}

}  // namespace dravik
