// Shared effect operations on the host's media objects: interface queries
// that are released on every path, and checked buffer access.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dravik/contract/interfaces.h"
#include "dravik/platform/com_ptr.h"

namespace dravik {

// A host buffer as GetSampleBuffer reported it.
struct HostBuffer {
  BYTE* data = nullptr;
  std::size_t length = 0;  // bytes
};

// Queries `object` for HostSampleBuffer.
HRESULT QuerySampleBuffer(IUnknown* object, ComPtr<HostSampleBuffer>* out);
HRESULT QueryVideoFormat(IUnknown* object, ComPtr<HostVideoFormat>* out);

// Calls GetSampleBuffer and checks what it reports: a failing call returns
// its status; a negative length, or a null pointer with a non-zero length,
// gives E_INVALIDARG.
HRESULT GetHostBuffer(HostSampleBuffer* buffer, HostBuffer* out);

// Calls GetVideoSize: a failing call returns its status; negative sizes, or
// a frame whose byte count 3 x W x H exceeds what a 32-bit length can hold,
// give E_INVALIDARG.
HRESULT GetFrameSize(HostVideoFormat* format, LONG* width, LONG* height, std::size_t* frameBytes);

// The host buffers of one step. Every object is asked for HostSampleBuffer,
// in order, before GetSampleBuffer is called on any of them, in order again:
// the sequence of queries and calls hosts see from every effect. The last
// object is the output. The interfaces are released with this object, so
// every return path releases them.
template <std::size_t N>
class StepBuffers {
 public:
  HRESULT Query(const std::array<IUnknown*, N>& objects) {
    for (std::size_t i = 0; i < N; ++i) {
      const HRESULT hr = QuerySampleBuffer(objects[i], &m_interfaces[i]);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  // Calls GetSampleBuffer on the objects in the order of `order`.
  HRESULT Read(const std::array<std::size_t, N>& order) {
    for (std::size_t i : order) {
      const HRESULT hr = GetHostBuffer(m_interfaces[i].Get(), &m_buffers[i]);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }
  HRESULT Read() { return Read(InOrder()); }
  HRESULT Acquire(const std::array<IUnknown*, N>& objects) {
    const HRESULT hr = Query(objects);
    return FAILED(hr) ? hr : Read();
  }

  const HostBuffer& operator[](std::size_t i) const { return m_buffers[i]; }
  const HostBuffer& Output() const { return m_buffers[N - 1]; }
  // True when every input holds at least `bytes`.
  bool InputsHold(std::size_t bytes) const {
    for (std::size_t i = 0; i + 1 < N; ++i) {
      if (m_buffers[i].length < bytes) return false;
    }
    return true;
  }
  // A block as signed 16-bit samples.
  std::int16_t* Samples(std::size_t i) const {
    return reinterpret_cast<std::int16_t*>(m_buffers[i].data);
  }

 private:
  static constexpr std::array<std::size_t, N> InOrder() {
    std::array<std::size_t, N> order{};
    for (std::size_t i = 0; i < N; ++i) order[i] = i;
    return order;
  }

  ComPtr<HostSampleBuffer> m_interfaces[N];
  HostBuffer m_buffers[N];
};

// An audio step: the blocks (inputs, then the output) and the sample count,
// which the output's length governs (an odd last byte is not touched).
// Inputs shorter than that would be read past their end: E_INVALIDARG.
template <std::size_t N>
HRESULT AcquireAudio(const std::array<IUnknown*, N>& objects, StepBuffers<N>* blocks,
                     std::size_t* samples) {
  const HRESULT hr = blocks->Acquire(objects);
  if (FAILED(hr)) return hr;
  *samples = blocks->Output().length / 2;
  return blocks->InputsHold(*samples * 2) ? S_OK : E_INVALIDARG;
}

// The frame size that clip A's frame reports, with its byte count.
struct FrameSize {
  LONG width = 0;
  LONG height = 0;
  std::size_t bytes = 0;  // 3 x width x height
};

// A video step that also needs the frame size: the objects are asked for
// HostSampleBuffer, then the first for HostVideoFormat; GetSampleBuffer is
// called in `order`, then GetVideoSize on the first object's format.
template <std::size_t N>
HRESULT AcquireSizedFrames(const std::array<IUnknown*, N>& objects,
                           const std::array<std::size_t, N>& order, StepBuffers<N>* frames,
                           FrameSize* size) {
  HRESULT hr = frames->Query(objects);
  if (FAILED(hr)) return hr;
  ComPtr<HostVideoFormat> format;
  if (FAILED(hr = QueryVideoFormat(objects[0], &format))) return hr;
  if (FAILED(hr = frames->Read(order))) return hr;
  return GetFrameSize(format.Get(), &size->width, &size->height, &size->bytes);
}

}  // namespace dravik
