// The platform runtime: one shared library that hosts and modules both link,
// as every process shares the system's component libraries. The C entry
// points keep the system's names so that hosts in any language find them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "dravik/platform/com.h"

#if !defined(_WIN32)
#define DRAVIK_PLATFORM_API __attribute__((visibility("default")))

extern "C" {
// Task memory allocator: memory handed across a module boundary.
DRAVIK_PLATFORM_API void* STDAPICALLTYPE CoTaskMemAlloc(std::size_t cb);
DRAVIK_PLATFORM_API void* STDAPICALLTYPE CoTaskMemRealloc(void* pv, std::size_t cb);
DRAVIK_PLATFORM_API void STDAPICALLTYPE CoTaskMemFree(void* pv);

// Length-prefixed system strings.
DRAVIK_PLATFORM_API BSTR STDAPICALLTYPE SysAllocString(const OLECHAR* s);
DRAVIK_PLATFORM_API BSTR STDAPICALLTYPE SysAllocStringLen(const OLECHAR* s, UINT len);
DRAVIK_PLATFORM_API void STDAPICALLTYPE SysFreeString(BSTR s);
DRAVIK_PLATFORM_API UINT STDAPICALLTYPE SysStringLen(BSTR s);

DRAVIK_PLATFORM_API void STDAPICALLTYPE VariantInit(VARIANT* v);
DRAVIK_PLATFORM_API HRESULT STDAPICALLTYPE VariantClear(VARIANT* v);

// Component creation by class identifier through the registry.
DRAVIK_PLATFORM_API HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID clsid, IUnknown* outer,
                                                            DWORD clsctx, REFIID iid, void** ppv);
DRAVIK_PLATFORM_API HRESULT STDAPICALLTYPE CoGetClassObject(REFCLSID clsid, DWORD clsctx,
                                                            void* reserved, REFIID iid, void** ppv);
// Unloads in-process servers whose DllCanUnloadNow allows it.
DRAVIK_PLATFORM_API void STDAPICALLTYPE CoFreeUnusedLibraries();

// Picture objects.
DRAVIK_PLATFORM_API HRESULT STDAPICALLTYPE OleCreatePictureIndirect(PICTDESC* desc, REFIID iid,
                                                                    BOOL own, void** ppv);

// Debugger output.
DRAVIK_PLATFORM_API void STDAPICALLTYPE OutputDebugStringA(const char* text);

// Bitmaps (a minimal graphics object set).
DRAVIK_PLATFORM_API HBITMAP STDAPICALLTYPE LoadBitmapW(HINSTANCE module, const OLECHAR* name);
DRAVIK_PLATFORM_API BOOL STDAPICALLTYPE DeleteObject(HGDIOBJ object);
}

// Integer resource identifiers travel in a name pointer, as on Windows.
inline const OLECHAR* MAKEINTRESOURCEW(unsigned id) {
  return reinterpret_cast<const OLECHAR*>(static_cast<std::uintptr_t>(id & 0xFFFFu));
}
inline bool IS_INTRESOURCE(const void* p) {
  return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0;
}
#else
#define DRAVIK_PLATFORM_API
#endif

namespace dravik::platform {

// ---- Module resources -----------------------------------------------------

// One embedded resource: a type name ("BITMAP", "REGISTRY", "TYPELIB",
// "DIALOG", "DLGINIT", ...) and an integer identifier.
struct ResourceEntry {
  const char* type;
  unsigned id;
  const unsigned char* data;
  std::size_t size;
};

struct ResourceTable {
  const ResourceEntry* entries;
  std::size_t count;
};

// The module that holds the code at `address` (the executable or a loaded
// shared object). The handle stays valid for the life of the process.
DRAVIK_PLATFORM_API HMODULE ModuleFromAddress(const void* address);
// Full file name of a module ("" when unknown).
DRAVIK_PLATFORM_API std::string ModuleFileName(HMODULE module);
// Gives a module its embedded resources; modules call this when they load.
DRAVIK_PLATFORM_API void AttachModuleResources(HMODULE module, const ResourceTable* table);
DRAVIK_PLATFORM_API void DetachModuleResources(HMODULE module);
// Finds a resource of a module; empty span when it has none.
DRAVIK_PLATFORM_API std::span<const unsigned char> FindResource(HMODULE module,
                                                                std::string_view type,
                                                                unsigned id);

// The resource context of the calling thread: the module whose resources
// dialogs and bitmaps are loaded from.
DRAVIK_PLATFORM_API HMODULE CurrentResourceModule();
DRAVIK_PLATFORM_API void SetCurrentResourceModule(HMODULE module);

// Selects a module's resources for the life of the scope and restores the
// previous selection after it, also on early returns.
class ResourceScope {
 public:
  explicit ResourceScope(HMODULE module) : m_previous(CurrentResourceModule()) {
    SetCurrentResourceModule(module);
  }
  ~ResourceScope() { SetCurrentResourceModule(m_previous); }
  ResourceScope(const ResourceScope&) = delete;
  ResourceScope& operator=(const ResourceScope&) = delete;

 private:
  HMODULE m_previous;
};

// ---- Bitmaps --------------------------------------------------------------

struct BitmapInfo {
  int width = 0;
  int height = 0;
  // BGR pixels, rows bottom-up, each row padded to 4 bytes (as in a BMP).
  const unsigned char* bits = nullptr;
  std::size_t stride = 0;
};
// Describes a bitmap made by LoadBitmapW; false for a handle that is no bitmap.
DRAVIK_PLATFORM_API bool GetBitmapInfo(HBITMAP bitmap, BitmapInfo* info);
// Live graphics objects, for leak checks.
DRAVIK_PLATFORM_API std::size_t LiveGraphicsObjects();

// ---- Pictures --------------------------------------------------------------

// Writes a picture (made by OleCreatePictureIndirect) to a BMP file.
DRAVIK_PLATFORM_API HRESULT SavePictureToFile(IPicture* picture, const std::string& path);
// A stream over a growable memory block; the caller owns the reference.
DRAVIK_PLATFORM_API HRESULT CreateMemoryStream(IStream** stream);
// Copies out what a memory stream holds.
DRAVIK_PLATFORM_API std::string MemoryStreamContents(IStream* stream);

// ---- Accounting -------------------------------------------------------------

// Number of task-allocator blocks not yet freed (for leak checks).
DRAVIK_PLATFORM_API std::size_t TaskMemLiveBlocks();
// System strings not yet freed (they are task blocks too).
DRAVIK_PLATFORM_API std::size_t LiveSystemStrings();
// Picture objects and memory streams not yet released to zero.
DRAVIK_PLATFORM_API std::size_t LivePictureObjects();
DRAVIK_PLATFORM_API std::size_t LiveMemoryStreams();

// Everything the runtime handed out that has not come back, in one reading,
// so that a check can compare two points of a run.
struct RuntimeBalance {
  std::size_t taskBlocks = 0;
  std::size_t systemStrings = 0;
  std::size_t graphicsObjects = 0;
  std::size_t pictures = 0;
  std::size_t streams = 0;
  bool operator==(const RuntimeBalance&) const = default;
};
DRAVIK_PLATFORM_API RuntimeBalance CurrentRuntimeBalance();

// ---- Debugger output -------------------------------------------------------

// Receives every OutputDebugStringA line. Without a sink the text goes to
// standard error when DRAVIK_DEBUG_OUTPUT is set, else nowhere (as with no
// debugger attached). Returns the sink that was installed before.
using DebugOutputSink = std::function<void(std::string_view)>;
DRAVIK_PLATFORM_API DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

// ---- Dialog-window layer ---------------------------------------------------

// True when no dialog of the layer is alive, so a module that uses the layer
// may be unloaded.
DRAVIK_PLATFORM_API bool DialogLayerCanUnload();

// ---- Text -----------------------------------------------------------------

// The system's ANSI code page is Windows-1252 here: bytes map to UTF-16.
DRAVIK_PLATFORM_API OleString AnsiToWide(std::string_view text);
// What either encoding cannot hold (a lone surrogate, bytes that are no
// UTF-8) comes out as U+FFFD.
DRAVIK_PLATFORM_API std::string WideToUtf8(OleStringView text);
DRAVIK_PLATFORM_API OleString Utf8ToWide(std::string_view text);

}  // namespace dravik::platform
