// The module's lock count and instance handle, shared by every object.
#pragma once

#include "dravik/platform/com.h"

namespace dravik {

// Every live object and every externally held class object holds one lock;
// LockServer adds its own. Changed atomically.
void LockModule();
void UnlockModule();
long ModuleLockCount();

// The module whose resources the effects select for each call. Set when the
// module loads; in a program that links the effects directly it is that
// program, with the same embedded resources attached on first use.
HMODULE ModuleInstance();
void SetModuleInstance(HMODULE module);

}  // namespace dravik
