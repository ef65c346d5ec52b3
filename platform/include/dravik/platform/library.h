// Loading shared modules at run time.
#pragma once

#include <string>

#include "dravik/platform/runtime.h"

namespace dravik::platform {

// Loads the module at `path` and counts one load per call. The handle is the
// one ModuleFromAddress gives for code of that file, so ModuleFileName and
// FindResource work on it. Returns null and sets `error` (when given) to the
// loader's message on failure.
DRAVIK_PLATFORM_API HMODULE LoadModule(const std::string& path, std::string* error);
// Address of an exported symbol of a module, or null.
DRAVIK_PLATFORM_API void* ModuleSymbol(HMODULE module, const char* name);
// Drops one load taken by LoadModule; the module unloads after the last.
DRAVIK_PLATFORM_API void FreeModule(HMODULE module);
// Loads still held through LoadModule for a module (0 for none).
DRAVIK_PLATFORM_API int ModuleLoadCount(HMODULE module);

// Readies the calling thread of a host program to create components and
// show dialogs. The system's component library needs its apartment entered
// first, and its standard streams write bytes as given, so that a host's
// output reads the same on every platform; elsewhere nothing is needed.
DRAVIK_PLATFORM_API void PrepareHostThread();

// Sets a variable of the process's environment, for a module that reads it
// when it loads (DRAVIK_THREADS); false when the system refuses.
DRAVIK_PLATFORM_API bool SetEnvironmentValue(const char* name, const std::string& value);

}  // namespace dravik::platform
