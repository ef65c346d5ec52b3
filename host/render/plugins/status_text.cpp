/*
 * Formats a status as 0x and eight zero-padded digits: 0 gives 0x00000000.
 */
#include "plugins/status_text.h"

#include <cstdio>

namespace dravik::render {

std::string HexStatus(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  return buf;
}

}  // namespace dravik::render
