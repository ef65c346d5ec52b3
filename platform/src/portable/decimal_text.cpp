// The number readings of dialog fields, the same on every platform: a
// decimal number only, and a decimal integer. The C library's own conversions also take hexadecimal
// floating text ("0x1p-1") and the words inf and nan, which no field means.
#include <cstdint>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "dravik/platform/decimal_text.h"

namespace dravik::platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The longest decimal number at the start of `text` after its blanks:
// sign, digits, a point, digits, and an exponent when digits follow the
// e. Empty when no digit comes before or after the point.
std::string_view DecimalPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return {};
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return text.substr(start, i - start);
}

// Rounds the decimal text once, straight to T. A value past T's range
// becomes an infinity, one below its smallest a zero, as the C library's
// conversions give them.
template <class T>
bool Read(std::string_view text, T* value) {
  std::string_view number = DecimalPrefix(text);
  if (number.empty()) return false;
  const bool negative = number.front() == '-';
  if (number.front() == '+' || number.front() == '-') number.remove_prefix(1);
  T result{};
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), result,
                                            std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Overflow or underflow: the wide reading tells which.
    const double wide = std::strtod(std::string(number).c_str(), nullptr);
    result = wide >= 1.0 ? static_cast<T>(HUGE_VAL) : T(0);
  } else if (error != std::errc() || end != number.data() + number.size()) {
    return false;
  }
  if (value) *value = negative ? -result : result;
  return true;
}

}  // namespace

bool ReadDecimal(std::string_view text, float* value) { return Read(text, value); }

bool ReadDialogInteger(std::string_view text, bool isSigned, UINT* value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (isSigned && i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == text.size()) return false;
  long long n = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    n = n * 10 + (text[i] - '0');
    if (n > 0xFFFFFFFFLL) return false;
  }
  if (negative) n = -n;
  if (isSigned ? (n < INT32_MIN || n > INT32_MAX) : n > 0xFFFFFFFFLL) return false;
  if (value) *value = static_cast<UINT>(static_cast<std::uint32_t>(n));
  return true;
}
bool ReadDecimal(std::string_view text, double* value) { return Read(text, value); }

}  // namespace dravik::platform
