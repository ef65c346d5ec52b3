// Task allocator, system strings and variants.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "dravik/platform/runtime.h"

namespace {
std::atomic<std::size_t> g_liveBlocks{0};
std::atomic<std::size_t> g_liveStrings{0};
}

extern "C" {

void* CoTaskMemAlloc(std::size_t cb) {
  void* p = std::malloc(cb == 0 ? 1 : cb);
  if (p) ++g_liveBlocks;
  return p;
}

void* CoTaskMemRealloc(void* pv, std::size_t cb) {
  if (!pv) return CoTaskMemAlloc(cb);
  return std::realloc(pv, cb == 0 ? 1 : cb);
}

void CoTaskMemFree(void* pv) {
  if (!pv) return;
  --g_liveBlocks;
  std::free(pv);
}

// A system string is a 32-bit byte length followed by the text and a
// terminating zero; the handle points at the text.
BSTR SysAllocStringLen(const OLECHAR* s, UINT len) {
  const std::size_t bytes = static_cast<std::size_t>(len) * sizeof(OLECHAR);
  if (bytes > 0x7FFFFFF0u) return nullptr;
  auto* block = static_cast<unsigned char*>(CoTaskMemAlloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  const auto prefix = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &prefix, sizeof prefix);
  auto* text = reinterpret_cast<OLECHAR*>(block + sizeof prefix);
  if (s) std::memcpy(text, s, bytes);
  else std::memset(text, 0, bytes);
  text[len] = 0;
  ++g_liveStrings;
  return text;
}

BSTR SysAllocString(const OLECHAR* s) {
  if (!s) return nullptr;
  UINT len = 0;
  while (s[len]) ++len;
  return SysAllocStringLen(s, len);
}

void SysFreeString(BSTR s) {
  if (!s) return;
  --g_liveStrings;
  CoTaskMemFree(reinterpret_cast<unsigned char*>(s) - sizeof(std::uint32_t));
}

UINT SysStringLen(BSTR s) {
  if (!s) return 0;
  std::uint32_t prefix;
  std::memcpy(&prefix, reinterpret_cast<unsigned char*>(s) - sizeof prefix, sizeof prefix);
  return prefix / sizeof(OLECHAR);
}

void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!(v->vt & VT_BYREF)) {
    switch (v->vt) {
      case VT_BSTR: SysFreeString(v->bstrVal); break;
      case VT_UNKNOWN:
        if (v->punkVal) v->punkVal->Release();
        break;
      case VT_DISPATCH:
        if (v->pdispVal) v->pdispVal->Release();
        break;
      default: break;
    }
  }
  VariantInit(v);
  return S_OK;
}

}  // extern "C"

namespace dravik::platform {
std::size_t TaskMemLiveBlocks() { return g_liveBlocks.load(); }
std::size_t LiveSystemStrings() { return g_liveStrings.load(); }

RuntimeBalance CurrentRuntimeBalance() {
  RuntimeBalance b;
  b.taskBlocks = TaskMemLiveBlocks();
  b.systemStrings = LiveSystemStrings();
  b.graphicsObjects = LiveGraphicsObjects();
  b.pictures = LivePictureObjects();
  b.streams = LiveMemoryStreams();
  return b;
}
}  // namespace dravik::platform
