// Values of the options several commands share, read from a taken line.
#pragma once

#include <string>

#include "cli/arguments.h"
#include "placement/fit.h"

namespace dravik::render {

// "--fit pad|crop|stretch" (pad when absent); false with `error` set for
// another value.
bool FitOption(const Arguments& line, FitMode* fit, std::string* error);

// A number option; false when the text is not a finite number.
bool ParseNumber(const std::string& text, double* value);

}  // namespace dravik::render
