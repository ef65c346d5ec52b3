// The runtime's conversions between UTF-8 and UTF-16 on text that is not
// valid in its encoding: each broken part becomes one U+FFFD, nothing is
// read past the input, and what comes out is always valid.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dravik/platform/runtime.h"

namespace dravik {
namespace {

using platform::Utf8ToWide;
using platform::WideToUtf8;

// Converts from a heap block of exactly the text's bytes, so that a read
// past the end is caught by the sanitizer pass.
std::u16string FromExactUtf8(const std::string& bytes) {
  auto block = std::make_unique<char[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), block.get());
  return Utf8ToWide(std::string_view(block.get(), bytes.size()));
}
std::string FromExactWide(const std::u16string& units) {
  auto block = std::make_unique<char16_t[]>(units.size());
  std::copy(units.begin(), units.end(), block.get());
  return WideToUtf8(std::u16string_view(block.get(), units.size()));
}

bool WellFormed(const std::u16string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0xD800 && s[i] < 0xDC00) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] >= 0xE000) return false;
      ++i;
    } else if (s[i] >= 0xDC00 && s[i] < 0xE000) {
      return false;
    }
  }
  return true;
}

TEST(TextConversion, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  const struct {
    const char* what;
    std::string in;
    std::u16string out;
  } rows[] = {
      {"stray continuation byte", "a\xBF" "b", u"a\uFFFDb"},
      {"lead byte at the end", "a\xC3", u"a\uFFFD"},
      {"lead byte before ASCII", "\xC3(", u"\uFFFD("},
      {"three-byte form cut at the end", "\xE2\x82", u"\uFFFD"},
      {"three-byte form cut before ASCII", "\xE2\x82(", u"\uFFFD("},
      {"four-byte form cut at the end", "x\xF0\x9F\x98", u"x\uFFFD"},
      {"overlong NUL", std::string("\xC0\x80", 2), u"\uFFFD\uFFFD"},
      {"overlong slash", "\xC1\xAF", u"\uFFFD\uFFFD"},
      {"overlong three-byte NUL", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"encoded high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded low surrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", std::u16string(6, u'\uFFFD')},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"lead bytes that never start a form", "\xF5\xF8\xFE\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"continuation bytes alone", "\x80\x80", u"\uFFFD\uFFFD"},
      // The edges of the valid ranges stay what they are.
      {"U+0080 and U+07FF", "\xC2\x80\xDF\xBF", u"\u0080\u07FF"},
      {"U+0800, U+D7FF and U+E000", "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80", u"\u0800\uD7FF\uE000"},
      {"U+10000 and U+10FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0010FFFF"},
      {"a NUL byte inside the text", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"the replacement character itself", "\xEF\xBF\xBD", u"\uFFFD"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(FromExactUtf8(row.in), row.out);
  }
}

TEST(TextConversion, SurrogatesWithoutPartnersBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    const char* what;
    std::u16string in;
    std::string out;
  } rows[] = {
      {"high surrogate at the end", u"a\xD800", "a" + fffd},
      {"low surrogate alone", u"\xDC00" "b", fffd + "b"},
      {"high before a letter", u"\xDBFF" "c", fffd + "c"},
      {"low before high", u"\xDC00\xD800", fffd + fffd},
      {"two highs then a low", u"\xD800\xD800\xDC00", fffd + "\xF0\x90\x80\x80"},
      {"pair then lone low", u"\xD83D\xDE00\xDE00", "\xF0\x9F\x98\x80" + fffd},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(FromExactWide(row.in), row.out);
  }
}

// Every text of one or two bytes, and three-byte texts on every lead byte
// with second and third bytes at the edges of their ranges: the wide text
// is well formed and survives the way back and forth unchanged.
TEST(TextConversion, AnyBytesGiveWellFormedWideTextThatRoundTrips) {
  std::vector<std::string> inputs;
  for (int a = 0; a < 256; ++a) {
    inputs.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
  }
  const int edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (int a = 0xC0; a < 256; ++a) {
    for (int b : edges) {
      for (int c : edges) inputs.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
    }
  }
  for (const std::string& in : inputs) {
    const std::u16string wide = FromExactUtf8(in);
    ASSERT_TRUE(WellFormed(wide)) << ::testing::PrintToString(in);
    const std::string back = FromExactWide(wide);
    ASSERT_EQ(Utf8ToWide(back), wide) << ::testing::PrintToString(in);
    // Valid text comes back byte for byte.
    if (wide.find(u'\uFFFD') == std::u16string::npos) {
      ASSERT_EQ(back, in) << ::testing::PrintToString(in);
    }
  }
}

}  // namespace
}  // namespace dravik
