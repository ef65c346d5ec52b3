// A usage error: an unknown option, a bad value, a missing argument, an
// unknown name. Thrown where it is found, deep in option or setting
// parsing; the command table turns it into exit status 2 with its message.
#pragma once

#include <stdexcept>

namespace dravik::render {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace dravik::render
