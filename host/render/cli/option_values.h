// Values of the options several commands share, read from a taken line.
#pragma once

#include <cstdint>
#include <string>

#include "cli/arguments.h"
#include "placement/fit.h"

namespace dravik::render {

// "--fit pad|crop|stretch" (pad when absent); false with `error` set for
// another value.
bool FitOption(const Arguments& line, FitMode* fit, std::string* error);

// "--max-memory SIZE" (the default budget when absent); false with
// `error` set for a size it cannot read.
bool MemoryOption(const Arguments& line, std::uint64_t* budget, std::string* error);

// A number option's value, read by the one decimal reader and held to
// [min, max]; false with one line in `error`: "--span takes `takes`, not
// 'TEXT'" (the text shortened), saying so when it is a number out of range.
bool ParseNumber(const std::string& option, const std::string& text, double min, double max,
                 const std::string& takes, double* value, std::string* error);

}  // namespace dravik::render
