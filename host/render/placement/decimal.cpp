#include "placement/decimal.h"

#include <cmath>
#include <cstdlib>

namespace dravik::render {

bool SplitDecimal(std::string_view text, DecimalText* parts) {
  DecimalText out;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
  auto digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  std::string digits;
  std::int64_t point = 0;  // digits after the point
  bool any = false;
  for (; digit(i); ++i, any = true) digits += text[i];
  if (i < text.size() && text[i] == '.') {
    for (++i; digit(i); ++i, any = true) {
      digits += text[i];
      ++point;
    }
  }
  if (!any) return false;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (!digit(i)) return false;
    for (; digit(i); ++i) {
      // Past this the number is 0 or out of range whatever the digits.
      if (exponent < 1000000000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return false;
  const std::size_t lead = digits.find_first_not_of('0');
  out.digits = lead == std::string::npos ? "" : digits.substr(lead);
  // Trailing zeros move into the exponent.
  while (!out.digits.empty() && out.digits.back() == '0') {
    out.digits.pop_back();
    ++exponent;
  }
  out.exponent = exponent - point;
  *parts = std::move(out);
  return true;
}

NumberRead ReadNumber(std::string_view text, double min, double max, double* value) {
  DecimalText parts;
  if (!SplitDecimal(text, &parts)) return NumberRead::NotANumber;
  double v = 0;
  if (!parts.digits.empty()) {
    // strtod rounds correctly; its text is rebuilt so that no form it
    // reads beyond plain decimals can reach it.
    const std::string plain = (parts.negative ? "-" : "") + parts.digits + "e" + std::to_string(parts.exponent);
    v = std::strtod(plain.c_str(), nullptr);
    if (std::isinf(v)) return NumberRead::OutOfRange;
  } else if (parts.negative) {
    v = -0.0;
  }
  if (!(v >= min && v <= max)) return NumberRead::OutOfRange;
  *value = v;
  return NumberRead::Ok;
}

std::string Shortened(std::string_view value, std::size_t limit) {
  if (value.size() <= limit) return std::string(value);
  const std::size_t keep = limit > 20 ? limit - 20 : limit / 2;
  const std::size_t head = keep / 2 + keep % 2, tail = keep / 2;
  // Cut on whole UTF-8 characters: a continuation byte stays with its lead.
  std::size_t h = head, t = value.size() - tail;
  while (h > 0 && (static_cast<unsigned char>(value[h]) & 0xC0) == 0x80) --h;
  while (t < value.size() && (static_cast<unsigned char>(value[t]) & 0xC0) == 0x80) ++t;
  return std::string(value.substr(0, h)) + "...(" + std::to_string(t - h) + " more characters)..." +
         std::string(value.substr(t));
}

}  // namespace dravik::render
