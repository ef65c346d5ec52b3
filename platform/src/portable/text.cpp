// Text conversions between the ANSI code page, UTF-8 and UTF-16.
#include "dravik/platform/runtime.h"

namespace dravik::platform {

namespace {
// Windows-1252 bytes 0x80..0x9F; the rest of the page equals Latin-1.
constexpr OLECHAR kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

OleString AnsiToWide(std::string_view text) {
  OleString out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    out.push_back(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<OLECHAR>(c));
  }
  return out;
}

// A surrogate without its partner becomes U+FFFD.
std::string WideToUtf8(OleStringView text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Each maximal part of a sequence that cannot be completed (a stray or
// missing continuation byte, an overlong form, an encoded surrogate, a value
// past U+10FFFF) becomes one U+FFFD, so no byte of the input is read twice,
// none past its end, and the result never holds a lone surrogate or a NUL
// spelt in more than one byte.
OleString Utf8ToWide(std::string_view text) {
  OleString out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i++]);
    if (c < 0x80) {
      out.push_back(c);
      continue;
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    // The range the second byte must fall in narrows for the leads whose
    // shortest forms or upper limits it decides.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      out.push_back(OLECHAR{0xFFFD});
      continue;
    }
    bool whole = true;
    for (std::size_t k = 0; k < extra; ++k) {
      const auto next = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
      const bool fits = i < text.size() && (k == 0 ? next >= low && next <= high : (next & 0xC0) == 0x80);
      if (!fits) {
        whole = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
      ++i;
    }
    if (!whole) {
      out.push_back(OLECHAR{0xFFFD});
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<OLECHAR>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<OLECHAR>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<OLECHAR>(cp));
    }
  }
  return out;
}

}  // namespace dravik::platform
