// Numbers as users type them on the command line. Every number the host
// takes (times, spans, rates, settings, sizes) is read here, so that one
// text reads the same way wherever it is typed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dravik::render {

// A decimal number split as typed: digits × 10^exponent, with its sign.
struct DecimalText {
  bool negative = false;
  std::string digits;  // without leading zeros; "" for zero
  std::int64_t exponent = 0;
};

// True when `text` is all one decimal number: an optional sign, digits with
// an optional point (at least one digit), an optional exponent. No blanks,
// no hexadecimal, no "inf" or "nan": the dialogs' fields read such texts
// otherwise ("0x10" as 0), so the host takes none of them.
bool SplitDecimal(std::string_view text, DecimalText* parts);

enum class NumberRead { Ok, NotANumber, OutOfRange };

// Reads a decimal number and checks it lies in [min, max]. A magnitude
// below the smallest double reads as the nearest one (0 or a subnormal)
// and is a number like any other; one past the largest double is out of
// range.
NumberRead ReadNumber(std::string_view text, double min, double max, double* value);

// `value` for a message: at most `limit` characters, a long one cut in the
// middle with the count of what was left out, so that an error line stays
// one line whatever was typed.
std::string Shortened(std::string_view value, std::size_t limit = 60);

}  // namespace dravik::render
