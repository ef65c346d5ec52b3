#include "cli/option_values.h"

#include "placement/decimal.h"

namespace dravik::render {

bool FitOption(const Arguments& line, FitMode* fit, std::string* error) {
  std::string text = "pad";
  line.Get("--fit", &text);
  if (ParseFitMode(text, fit)) return true;
  *error = "--fit takes pad, crop or stretch";
  return false;
}

bool ParseNumber(const std::string& option, const std::string& text, double min, double max,
                 const std::string& takes, double* value, std::string* error) {
  switch (ReadNumber(text, min, max, value)) {
    case NumberRead::Ok: return true;
    case NumberRead::NotANumber:
      *error = option + " takes " + takes + ", not '" + Shortened(text) + "'";
      return false;
    case NumberRead::OutOfRange:
      *error = option + " takes " + takes + "; '" + Shortened(text) + "' is out of that range";
      return false;
  }
  return false;
}

}  // namespace dravik::render
