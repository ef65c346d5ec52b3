/*
 * Loads a module's type library without registering it, shortens module paths and removes type
 * library registrations. Registration work simply runs as given, and its result is returned.
 */
#include "dravik/platform/self_registration.h"

namespace dravik::platform {

// The system's loader reads the library from the image's TYPELIB resource.
HRESULT LoadModuleTypeLib(const std::string& modulePath, ITypeLib** lib, std::string* loadedFrom) {
  const HRESULT hr = LoadTypeLibEx(Utf8ToWide(modulePath).c_str(), REGKIND_NONE, lib);
  if (SUCCEEDED(hr)) *loadedFrom = modulePath;
  return hr;
}

std::string RegisteredModulePath(const std::string& path) {
  const std::wstring wide = Utf8ToWide(path);
  // The first call returns the size with the terminator, the second the length without it. On any
  // failure the path comes back unchanged.
  const DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (n == 0) return path;
  std::wstring shortPath(n, L'\0');
  const DWORD written = GetShortPathNameW(wide.c_str(), shortPath.data(), n);
  if (written == 0 || written >= n) return path;
  shortPath.resize(written);
  return WideToUtf8(shortPath);
}

void RemoveTypeLibRegistration(const TLIBATTR& a) {
  UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind);
}

HRESULT RunRegistrationWork(const std::function<HRESULT()>& work) { return work(); }

}  // namespace dravik::platform
