#include "capture/json_reader.h"

#include <charconv>
#include <limits>

#include "base/text/shown_text.h"

namespace velna::tools {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kMaxDepth = 64;
constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …

bool isPlainKey(std::string_view key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (!plain) return false;
  }
  return true;
}

// Appends the UTF-8 of `value` when `text` stays within kKeptBytes; once a
// character does not fit, nothing more is kept.
void keep(std::string& text, bool& cut, char32_t value) {
  if (cut) return;
  const std::size_t before = text.size();
  appendUtf8(text, value);
  if (text.size() > kKeptBytes) {
    text.resize(before);
    cut = true;
  }
}

// A key as the set of its object keeps it: a key kept whole as it is; the
// kept part of a key that was cut padded with bytes FF (which no UTF-8 holds)
// past the longest whole key, then two 64-bit sums over the whole key, so that
// two long keys meet only when they are equal (or practically never).
std::string keyEntry(const std::string& kept, bool cut, std::uint64_t first, std::uint64_t second) {
  if (!cut) return kept;
  std::string entry = kept;
  entry.resize(kKeptBytes + 1, '\xFF');
  for (const std::uint64_t sum : {first, second}) {
    for (int shift = 0; shift < 64; shift += 8) entry += static_cast<char>(sum >> shift);
  }
  return entry;
}

// A key's step of a path: ".kind", or ["..."] for any other key; either
// through shownText, which bounds it.
std::string keyStep(std::string_view key) {
  if (isPlainKey(key)) return "." + shownText(key);
  return "[\"" + shownText(key) + "\"]";
}
}  // namespace

std::string placeText(const JsonPlace& place) {
  const std::string offset = "byte offset " + std::to_string(place.offset);
  if (place.path.empty()) return " (at " + offset + ")";
  return " (at " + place.path + ", " + offset + ")";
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

JsonReader::JsonReader(InputFile& file) : file_(file), buffer_(kBufferSize) {}

int JsonReader::look() {
  if (position_ == filled_) {
    if (ended_ || error_) return -1;
    InputFile::ReadResult got = file_.read(buffer_.data(), buffer_.size());
    if (got.failure) {
      readFailure_ = got.failure;
      fail("the file cannot be read: " + got.failure->reason);
      return -1;
    }
    base_ += filled_;
    position_ = 0;
    filled_ = got.count;
    if (filled_ == 0) {
      ended_ = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(buffer_[position_]);
}

int JsonReader::get() {
  const int c = look();
  if (c < 0) return c;
  ++position_;
  // Past INT_MAX lines the count stays there.
  if (c == '\n' && line_ < std::numeric_limits<int>::max()) ++line_;
  return c;
}

void JsonReader::fail(std::string message) {
  if (error_) return;
  error_ = std::move(message);
  errorLine_ = line_;
}

void JsonReader::fail(std::string message, const JsonPlace& where) {
  if (error_) return;
  error_ = std::move(message) + placeText(where);
  errorLine_ = where.line;
}

JsonPlace JsonReader::place() const {
  JsonPlace where{std::string(), offset(), line_};
  // The steps from the innermost out, until the next would pass the bound.
  std::size_t first = open_.size();
  std::size_t length = 0;
  bool cut = false;
  bool innermost = true;
  for (std::size_t i = open_.size(); i-- > 0;) {
    const Open& open = open_[i];
    if (!open.started) continue;
    if (innermost) {
      where.offset = open.start;
      where.line = open.line;
    } else if (length + open.step.size() > kShownPathBytes) {
      cut = true;
      break;
    }
    innermost = false;
    length += open.step.size();
    first = i;
  }
  if (cut) where.path = std::string(kEllipsis);
  for (std::size_t i = first; i < open_.size(); ++i) {
    if (open_[i].started) where.path += open_[i].step;
  }
  if (!cut && where.path.starts_with('.')) where.path.erase(0, 1);
  return where;
}

void JsonReader::begin(Open& open) {
  if (open.started) ++open.index;
  open.started = true;
  open.start = offset();
  open.line = line_;
}

void JsonReader::skipSpace() {
  for (int c = look(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = look()) (void)get();
}

bool JsonReader::expect(char c) {
  skipSpace();
  if (error_) return false;
  if (look() != static_cast<unsigned char>(c)) {
    fail(look() < 0 ? std::string("the document ends early") : std::string("'") + c + "' expected");
    return false;
  }
  (void)get();
  return true;
}

JsonReader::Kind JsonReader::peek() {
  skipSpace();
  if (error_) return Kind::Invalid;
  switch (look()) {
    case '{': return Kind::Object;
    case '[': return Kind::Array;
    case '"': return Kind::String;
    case 't':
    case 'f': return Kind::Boolean;
    case 'n': return Kind::Null;
    default: break;
  }
  const int c = look();
  if (c == '-' || (c >= '0' && c <= '9')) return Kind::Number;
  return Kind::Invalid;
}

bool JsonReader::beginObject() {
  if (!expect('{')) return false;
  open_.emplace_back();
  return true;
}

bool JsonReader::nextKey(std::string& key) {
  skipSpace();
  if (error_ || open_.empty()) return false;
  if (look() == '}') {
    (void)get();
    openKeys_ -= open_.back().keys.size();
    open_.pop_back();
    return false;
  }
  Open& open = open_.back();
  if (open.started && !expect(',')) return false;
  skipSpace();
  if (look() != '"') {
    fail("a property name expected");
    return false;
  }
  begin(open);
  // Two FNV-1a sums over the key's UTF-8, for a key longer than is kept.
  std::uint64_t first = 14695981039346656037ULL;
  std::uint64_t second = 0x84222325CBF29CE4ULL;
  bool cut = false;
  key.clear();
  const bool read = readString([&](char32_t value) {
    std::string bytes;
    appendUtf8(bytes, value);
    for (const unsigned char c : bytes) {
      first = (first ^ c) * 1099511628211ULL;
      second = (second ^ c) * 0x100000001B3ULL + 0x9E3779B97F4A7C15ULL;
    }
    keep(key, cut, value);
    return true;
  });
  if (!read) return false;
  open.step = keyStep(key);
  if (!open.keys.insert(keyEntry(key, cut, first, second)).second) {
    fail("duplicate property \"" + shownText(key) + "\"", place());
    return false;
  }
  if (++openKeys_ > kOpenKeys) {
    fail("more than " + std::to_string(kOpenKeys) + " properties in the objects being read",
         place());
    return false;
  }
  return expect(':');
}

bool JsonReader::beginArray() {
  if (!expect('[')) return false;
  open_.emplace_back();
  return true;
}

bool JsonReader::nextElement() {
  skipSpace();
  if (error_ || open_.empty()) return false;
  if (look() == ']') {
    (void)get();
    open_.pop_back();
    return false;
  }
  Open& open = open_.back();
  if (open.started && !expect(',')) return false;
  skipSpace();
  begin(open);
  open.step = "[" + std::to_string(open.index) + "]";
  return true;
}

bool JsonReader::readHex4(char32_t& value) {
  value = 0;
  for (int i = 0; i < 4; ++i) {
    const int c = get();
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) {
      fail("four hexadecimal digits expected after \\u");
      return false;
    }
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return true;
}

bool JsonReader::readUtf8(int lead, char32_t& value) {
  int length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else {
    fail("the text is not valid UTF-8");
    return false;
  }
  value = static_cast<char32_t>(lead & (0x7F >> length));
  for (int i = 1; i < length; ++i) {
    const int c = get();
    if (c < 0 || (c & 0xC0) != 0x80) {
      fail("the text is not valid UTF-8");
      return false;
    }
    value = (value << 6) | static_cast<char32_t>(c & 0x3F);
  }
  const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (value < least || value > kMaxCodePoint || (value >= 0xD800 && value <= 0xDFFF)) {
    fail("the text is not valid UTF-8");
    return false;
  }
  return true;
}

bool JsonReader::readString(const std::function<bool(char32_t)>& take) {
  if (!expect('"')) return false;
  for (;;) {
    const int c = get();
    if (c < 0) {
      fail("the string does not end");
      return false;
    }
    if (c == '"') return true;
    char32_t value = static_cast<char32_t>(c);
    if (c < 0x20) {
      fail("a control character inside a string");
      return false;
    }
    if (c == '\\') {
      const int escape = get();
      switch (escape) {
        case '"': value = '"'; break;
        case '\\': value = '\\'; break;
        case '/': value = '/'; break;
        case 'b': value = '\b'; break;
        case 'f': value = '\f'; break;
        case 'n': value = '\n'; break;
        case 'r': value = '\r'; break;
        case 't': value = '\t'; break;
        case 'u': {
          if (!readHex4(value)) return false;
          if (value >= 0xDC00 && value <= 0xDFFF) {
            fail("a lone low surrogate");
            return false;
          }
          if (value >= 0xD800 && value <= 0xDBFF) {
            char32_t low = 0;
            if (get() != '\\' || get() != 'u' || !readHex4(low) || low < 0xDC00 || low > 0xDFFF) {
              fail("a high surrogate without its low surrogate");
              return false;
            }
            value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
          }
          break;
        }
        default:
          fail("an unknown escape in a string");
          return false;
      }
    } else if (c >= 0x80 && !readUtf8(c, value)) {
      return false;
    }
    if (!take(value)) return false;
  }
}

bool JsonReader::readString(std::string& text) {
  text.clear();
  bool cut = false;
  return readString([&](char32_t value) {
    keep(text, cut, value);
    return true;
  });
}

bool JsonReader::number(std::string& text, bool& whole) {
  skipSpace();
  text.clear();
  whole = true;
  const auto take = [&] {
    const char c = static_cast<char>(get());
    if (text.size() < kKeptBytes) {
      text += c;
    } else {
      whole = false;
    }
  };
  const auto digits = [&] {
    std::size_t count = 0;
    for (int c = look(); c >= '0' && c <= '9'; c = look()) {
      take();
      ++count;
    }
    return count;
  };
  if (look() == '-') take();
  const bool leadingZero = look() == '0';
  const std::size_t integral = digits();
  if (integral == 0 || (leadingZero && integral > 1)) {
    fail("a malformed number");
    return false;
  }
  if (look() == '.') {
    take();
    if (digits() == 0) {
      fail("a malformed number");
      return false;
    }
  }
  if (look() == 'e' || look() == 'E') {
    take();
    if (look() == '+' || look() == '-') take();
    if (digits() == 0) {
      fail("a malformed number");
      return false;
    }
  }
  return true;
}

bool JsonReader::readInteger(std::int64_t& value) {
  std::string text;
  bool whole = true;
  if (!number(text, whole)) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (!whole || error != std::errc() || end != text.data() + text.size()) {
    fail("a whole number expected");
    return false;
  }
  return true;
}

bool JsonReader::literal(std::string_view word) {
  skipSpace();
  for (const char c : word) {
    if (get() != static_cast<unsigned char>(c)) {
      fail("a value expected");
      return false;
    }
  }
  return true;
}

bool JsonReader::readBoolean(bool& value) {
  skipSpace();
  if (look() == 't') {
    value = true;
    return literal("true");
  }
  if (look() == 'f') {
    value = false;
    return literal("false");
  }
  fail("true or false expected");
  return false;
}

bool JsonReader::readNull() {
  skipSpace();
  if (look() != 'n') {
    fail("null expected");
    return false;
  }
  return literal("null");
}

bool JsonReader::skip(int depth) {
  if (depth > kMaxDepth) {
    fail("values nested too deeply");
    return false;
  }
  std::string text;
  bool whole = true;
  switch (peek()) {
    case Kind::Object:
      if (!beginObject()) return false;
      while (nextKey(text)) {
        if (!skip(depth + 1)) return false;
      }
      return !error_;
    case Kind::Array:
      if (!beginArray()) return false;
      while (nextElement()) {
        if (!skip(depth + 1)) return false;
      }
      return !error_;
    case Kind::String: return readString([](char32_t) { return true; });
    case Kind::Number: return number(text, whole);
    case Kind::Boolean: {
      bool ignored = false;
      return readBoolean(ignored);
    }
    case Kind::Null: return readNull();
    case Kind::Invalid: break;
  }
  fail("a value expected");
  return false;
}

bool JsonReader::skipValue() { return skip(0); }

bool JsonReader::atEnd() {
  skipSpace();
  return !error_ && look() < 0;
}

}  // namespace velna::tools
