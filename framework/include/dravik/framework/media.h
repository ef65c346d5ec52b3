// Shared effect operations on the host's media objects: interface queries
// that are released on every path, and checked buffer access.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dravik/framework/interfaces.h"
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

}  // namespace dravik
