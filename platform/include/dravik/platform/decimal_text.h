// What the number in a dialog field reads as, the same on every platform.
#pragma once

#include <string_view>

#include "dravik/platform/runtime.h"

namespace dravik::platform {

// Reads the decimal number at the start of a field's text: leading blanks,
// an optional sign, digits with an optional point, an optional exponent,
// up to the first character that cannot continue it ("1.5s" reads 1.5,
// "0x10" reads 0). False, leaving *value, when the text starts with no
// number ("abc", "", "inf", ".e1"). Rounded once to the type read.
DRAVIK_PLATFORM_API bool ReadDecimal(std::string_view text, float* value);
DRAVIK_PLATFORM_API bool ReadDecimal(std::string_view text, double* value);
// Reads a field as a decimal integer: blanks, an optional minus sign (when
// `isSigned`) and digits, nothing after them, within the 32-bit range.
DRAVIK_PLATFORM_API bool ReadDialogInteger(std::string_view text, bool isSigned, UINT* value);

}  // namespace dravik::platform
