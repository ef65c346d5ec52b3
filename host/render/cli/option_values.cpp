#include "cli/option_values.h"

#include <cmath>
#include <cstdlib>

namespace dravik::render {

bool FitOption(const Arguments& line, FitMode* fit, std::string* error) {
  std::string text = "pad";
  line.Get("--fit", &text);
  if (ParseFitMode(text, fit)) return true;
  *error = "--fit takes pad, crop or stretch";
  return false;
}

bool ParseNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace dravik::render
