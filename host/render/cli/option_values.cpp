/*
 * Turns option text into typed values, with failures reported as one printable line in `error`.
 * Where a function looks up its own option, the default is in place first, so an absent option
 * succeeds.
 */
#include "cli/option_values.h"

#include "placement/decimal.h"
#include "placement/memory_budget.h"

namespace dravik::render {

bool FitOption(const Arguments& line, FitMode* fit, std::string* error) {
  std::string text = "pad";
  line.Get("--fit", &text);
  if (ParseFitMode(text, fit)) return true;
  *error = "--fit takes pad, crop or stretch";
  return false;
}

bool MemoryOption(const Arguments& line, std::uint64_t* budget, std::string* error) {
  std::string text;
  *budget = DefaultMemoryBudget();
  // The order of the two tests matters: an absent option returns before the empty text reaches
  // ParseMemorySize, and the default budget stands.
  if (!line.Get("--max-memory", &text) || ParseMemorySize(text, budget)) return true;
  *error = "--max-memory takes a size of at least 64M, such as 4G or 512M, not '" + Shortened(text) + "'";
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
