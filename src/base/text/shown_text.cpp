#include "base/text/shown_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/text/shift_jis.h"

namespace velna {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool isLayoutControl(char32_t c) {
  return c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::string hexEscape(unsigned char byte) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "\\x%02X", byte);
  return text.data();
}

std::string codeEscape(char32_t c) {
  std::array<char, 12> text{};
  std::snprintf(text.data(), text.size(), "\\u%04X", static_cast<unsigned>(c));
  return text.data();
}

// Appends the shown form of the character at the start of `text`; the
// number of bytes it took.
std::size_t showOne(std::string_view text, std::string& out) {
  const std::size_t length = utf8Length(text);
  // The callers never pass empty text, so 0 means an invalid byte here. Only that byte is
  // consumed, and a valid character right after it is still recognised.
  if (length == 0) {
    out += hexEscape(static_cast<unsigned char>(text[0]));
    return 1;
  }
  const std::string_view character = text.substr(0, length);
  const char32_t c = codePoint(character);
  if (c == '\\') {
    out += "\\\\";
  } else if (isControl(c)) {
    // U+0080 to U+009F take two bytes in UTF-8 and each is escaped: U+0085 gives \xC2\x85.
    for (const char byte : character) out += hexEscape(static_cast<unsigned char>(byte));
  } else if (isLayoutControl(c)) {
    out += codeEscape(c);
  } else {
    out += character;
  }
  return length;
}

}  // namespace

std::size_t utf8Length(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The range of the second byte, which some lead bytes narrow: E0 and F0 raise the lower end to
  // shut out overlong forms, ED lowers the upper end to shut out surrogates, and F4 lowers it to
  // stay within U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

char32_t codePoint(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return lead;
  // The shift leaves the lead's payload bits, 0x0F for three bytes. E2 80 A6 goes from 2 to 0x80
  // to 0x2026.
  char32_t value = lead & (0x7F >> character.size());
  for (std::size_t i = 1; i < character.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
  }
  return value;
}

std::string shownText(std::string_view text, std::size_t limit) {
  std::string shown;
  for (std::size_t characters = 0; !text.empty(); ++characters) {
    // Reached only while text remains, so a text of exactly `limit` characters gets no ellipsis.
    if (characters == limit) return shown + std::string(kEllipsis);
    text.remove_prefix(showOne(text, shown));
  }
  return shown;
}

std::string escapedControls(std::string_view bytes) {
  std::string escaped;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (sjis::isControl(byte)) {
      escaped += hexEscape(byte);
    } else {
      escaped.push_back(c);
    }
  }
  return escaped;
}

bool showsAsItIs(std::string_view text) {
  std::string shown;
  while (!text.empty()) {
    const std::size_t before = shown.size();
    const std::size_t used = showOne(text, shown);
    if (shown.compare(before, std::string::npos, text.substr(0, used)) != 0) return false;
    text.remove_prefix(used);
  }
  return true;
}

std::string failureText(std::string_view program, std::string_view what, std::string_view doing,
                        std::string_view path, std::string_view reason) {
  return std::string(program) + ": " + std::string(what) + " (" + std::string(doing) + " " +
         shownText(path, kShownPathCharacters) + ": " + std::string(reason) + ")";
}

std::string_view wholeCharacters(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = 0;
  while (end < bytes) {
    const std::size_t length = std::max<std::size_t>(utf8Length(text.substr(end)), 1);
    if (end + length > bytes) break;
    end += length;
  }
  return text.substr(0, end);
}

void appendUtf8(std::string& text, char32_t value) {
  if (value < 0x80) {
    text += static_cast<char>(value);
  } else if (value < 0x800) {
    text += static_cast<char>(0xC0 | (value >> 6));
    text += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    text += static_cast<char>(0xE0 | (value >> 12));
    text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (value >> 18));
    text += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (value & 0x3F));
  }
}

}  // namespace velna
