/*
 * Turns the bit rate a user types into whole bits a second, writing the result only once the
 * entire text has parsed.
 */
#include "media/output_options.h"

#include <cctype>
#include <cmath>

namespace dravik::render {

// "2.5M" gathers 2, adds 5 * 0.1, then multiplies by 1e6 for 2500000.
bool ParseBitRate(const std::string& text, std::int64_t* bitsPerSecond) {
  std::size_t i = 0;
  double whole = 0;
  bool digits = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, digits = true)
    whole = whole * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, digits = true) {
      whole += (text[i] - '0') * scale;
      scale /= 10;
    }
  }
  // Refuses "", "." and a bare "M".
  if (!digits) return false;
  if (i + 1 == text.size()) {
    // Either case: nobody means millibits.
    switch (std::tolower(static_cast<unsigned char>(text[i]))) {
      case 'k': whole *= 1e3; break;
      case 'm': whole *= 1e6; break;
      case 'g': whole *= 1e9; break;
      default: return false;
    }
  } else if (i != text.size()) {
    return false;
  }
  // Tested before rounding, so a very long run of digits never reaches the 64-bit conversion.
  if (whole < 1 || whole > 1e12) return false;
  *bitsPerSecond = std::llround(whole);
  return true;
}

}  // namespace dravik::render
