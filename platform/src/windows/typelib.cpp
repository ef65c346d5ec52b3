// Type libraries on Windows come from the system's automation library; the
// module's own library is the TYPELIB resource of its image.
#include "dravik/platform/typelib.h"

namespace dravik::platform {

HRESULT LoadTypeLibFromModule(HMODULE module, ITypeLib** lib) {
  if (!lib) return E_POINTER;
  *lib = nullptr;
  const std::string path = ModuleFileName(module);
  if (path.empty()) return TYPE_E_CANTLOADLIBRARY;
  // Loading does not register: registration is DllRegisterServer's work.
  return LoadTypeLibEx(Utf8ToWide(path).c_str(), REGKIND_NONE, lib);
}

SYSKIND NativeSysKind() { return sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32; }

}  // namespace dravik::platform
