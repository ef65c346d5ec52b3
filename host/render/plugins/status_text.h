// How the host prints a status an effect or the module returned.
#pragma once

#include <string>

#include "dravik/contract/interfaces.h"

namespace dravik::render {

// "0x80004005".
std::string HexStatus(HRESULT hr);

}  // namespace dravik::render
