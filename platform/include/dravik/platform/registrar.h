// The registrar: runs registration scripts (the "REGISTRY" resources of a
// module) to write or remove a class's registry entries.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dravik/platform/runtime.h"

namespace dravik::platform {

// Parses `script` and, when it is well formed, runs it in one registry
// transaction: for registration when `registering`, else for removal.
// `replacements` give the text of each %NAME% (names compare without regard
// to case; "%%" stands for "%"); values are inserted as given, so a caller
// doubles apostrophes in text that will stand inside a quoted value.
//
// A script that does not parse (or names an unknown %NAME%) writes nothing
// and gives DISP_E_EXCEPTION; LastRegistrarError() then tells the line. So
// does a value the registry can never hold (a line break, in the file): the
// script writes nothing, and LastRegistrarError() names the value. A key
// that cannot be created or a value that cannot be set during registration
// removes again what the script wrote so far (by the removal rules) and
// gives DISP_E_EXCEPTION, naming the key or value. Failures of the registry
// file itself give its status.
DRAVIK_PLATFORM_API HRESULT
RunRegistrarScript(std::string_view script, bool registering,
                   const std::vector<std::pair<std::string, std::string>>& replacements);

// The reason of the last failed RunRegistrarScript on this thread.
DRAVIK_PLATFORM_API std::string LastRegistrarError();

}  // namespace dravik::platform
