// What a module's self-registration needs of the system beside the
// registrar and the type-library services: its own type library, the path
// its scripts write, the removal of its library's entries, and the unit the
// whole work runs in.
#pragma once

#include <functional>
#include <string>

#include "dravik/platform/runtime.h"
#include "dravik/platform/typelib.h"

namespace dravik::platform {

// The type library a module carries: its TYPELIB resource (on POSIX, else
// the ".tlb" file beside it). `loadedFrom` is the file it came from.
DRAVIK_PLATFORM_API HRESULT LoadModuleTypeLib(const std::string& modulePath, ITypeLib** lib,
                                              std::string* loadedFrom);

// The module path the registration scripts write: on Windows its short
// (8.3) form, as hosts of the module's time expect, or the long one where
// the volume keeps no short names.
DRAVIK_PLATFORM_API std::string RegisteredModulePath(const std::string& path);

// Removes what registering the library `attr` names wrote. Where the type
// library services lack the removal, nothing is removed.
DRAVIK_PLATFORM_API void RemoveTypeLibRegistration(const TLIBATTR& attr);

// Runs the work of DllRegisterServer or DllUnregisterServer. On POSIX its
// edits join one registry transaction, saved with whatever the work left
// even when it failed; the status is the save's when that failed, else the
// work's. The system registry has no transaction to join: there the work
// runs as it is and each script takes back its own half-done work.
DRAVIK_PLATFORM_API HRESULT RunRegistrationWork(const std::function<HRESULT()>& work);

}  // namespace dravik::platform
