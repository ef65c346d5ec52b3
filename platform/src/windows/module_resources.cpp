// Modules and their resources on Windows: a module is its loader handle and
// its resources are the ones the resource compiler linked into its image.
#include <string>

#include "dravik/platform/runtime.h"

namespace dravik::platform {

namespace {
thread_local HMODULE t_resourceModule = nullptr;

// The resource types this system names by their text; the system's own
// types travel as integer identifiers.
const wchar_t* ResourceTypeName(std::string_view type, std::wstring* storage) {
  if (type == "BITMAP") return MAKEINTRESOURCEW(2);    // RT_BITMAP
  if (type == "DIALOG") return MAKEINTRESOURCEW(5);    // RT_DIALOG
  if (type == "DLGINIT") return MAKEINTRESOURCEW(240); // RT_DLGINIT
  *storage = Utf8ToWide(type);
  return storage->c_str();
}
}  // namespace

HMODULE ModuleFromAddress(const void* address) {
  HMODULE module = nullptr;
  // The caller's code keeps the module loaded; no reference is taken.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    return nullptr;
  return module;
}

std::string ModuleFileName(HMODULE module) {
  if (!module) return {};
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A full buffer may have cut the name short.
    if (n < path.size()) {
      path.resize(n);
      return WideToUtf8(path);
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

// The image carries its own resources; nothing needs attaching.
void AttachModuleResources(HMODULE, const ResourceTable*) {}
void DetachModuleResources(HMODULE) {}

std::span<const unsigned char> FindResource(HMODULE module, std::string_view type, unsigned id) {
  if (!module) return {};
  std::wstring storage;
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), ResourceTypeName(type, &storage));
  if (!info) return {};
  HGLOBAL loaded = LoadResource(module, info);
  if (!loaded) return {};
  const void* data = LockResource(loaded);
  const DWORD size = SizeofResource(module, info);
  if (!data) return {};
  // Resource data stays mapped as long as the module is loaded.
  return {static_cast<const unsigned char*>(data), size};
}

HMODULE CurrentResourceModule() { return t_resourceModule; }
void SetCurrentResourceModule(HMODULE module) { t_resourceModule = module; }

}  // namespace dravik::platform
