// GUID text, as the registry and the type libraries write it.
#pragma once

#include <string>
#include <string_view>

#include "dravik/platform/com.h"
#include "dravik/platform/runtime.h"

namespace dravik::platform {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, and its parse,
// which takes that form or the same without its braces.
DRAVIK_PLATFORM_API std::string GuidToString(REFGUID guid);
DRAVIK_PLATFORM_API bool GuidFromString(std::string_view text, GUID* guid);

}  // namespace dravik::platform
