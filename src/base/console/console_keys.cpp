/*
 * Cuts typed bytes into key presses, keeping what is not yet complete in pending_. feed appends
 * the new bytes and calls decodeOne until it returns 0, which means the first key is cut off and
 * must wait for more. Escape sequences go through escapeSequence, other characters through
 * characterLength, and both use 0 in that same sense. When no more bytes come, flush ends the
 * wait. afterCr_ carries over between calls, so that a CR LF split across two feeds gives one
 * Enter.
 */
#include "base/console/console_keys.h"

#include <optional>

#include "base/console/console_chars.h"
#include "base/text/shift_jis.h"

namespace velna {

namespace {

using namespace console_chars;

// An escape sequence longer than this is no key; it is dropped.
constexpr std::size_t kLongestSequence = 16;

TypedKey special(char code) { return {TypedKey::Kind::Special, std::string{'\0', code}}; }

// The key of a sequence's final byte: ESC [ A, ESC O P and the like.
std::optional<char> finalByteKey(char final) {
  switch (final) {
    case 'A': return keycode::kUp;
    case 'B': return keycode::kDown;
    case 'C': return keycode::kRight;
    case 'D': return keycode::kLeft;
    case 'H': return keycode::kHome;
    case 'F': return keycode::kEnd;
    case 'P': return keycode::kF1;
    case 'Q': return static_cast<char>(keycode::kF1 + 1);
    case 'R': return static_cast<char>(keycode::kF1 + 2);
    case 'S': return static_cast<char>(keycode::kF1 + 3);
    case 'Z': return keycode::kShiftTab;
    default: return std::nullopt;
  }
}

// The key of ESC [ n ~.
std::optional<char> tildeKey(int number) {
  switch (number) {
    case 1: case 7: return keycode::kHome;
    case 2: return keycode::kInsert;
    case 3: return keycode::kDelete;
    case 4: case 8: return keycode::kEnd;
    case 5: return keycode::kPageUp;
    case 6: return keycode::kPageDown;
    case 23: return keycode::kF11;
    case 24: return keycode::kF12;
    default: break;
  }
  if (number >= 11 && number <= 15) return static_cast<char>(keycode::kF1 + number - 11);
  // 16 and 22 are gaps in the numbering, so F6 starts afresh at 17: 17 gives 0x3B + 5 = 0x40, and
  // 21 gives 0x44, F10.
  if (number >= 17 && number <= 21) return static_cast<char>(keycode::kF1 + 5 + number - 17);
  return std::nullopt;
}

// Stops at the first byte that is no digit, so "3;5" gives 3 and ESC [ 3 ; 5 ~ is still Delete.
// The cap at 1000 keeps a long run of digits from overflowing; no digits give 0, which is no key.
int leadingNumber(std::string_view parameters) {
  int number = 0;
  for (const char c : parameters) {
    if (c < '0' || c > '9') break;
    number = std::min(number * 10 + (c - '0'), 1000);
  }
  return number;
}

// A nonzero `used` without a key means that the bytes are consumed and dropped.
struct Escape {
  std::size_t used;  // 0: cut off, wait for more
  std::optional<TypedKey> key;
};

Escape controlSequence(std::string_view s) {
  if (s.size() < 3) return {0, std::nullopt};
  // Tested before the general rule, where the second '[' (0x5B) would count as the final byte and
  // the letter after it would be typed as text.
  if (s[2] == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
    if (s.size() < 4) return {0, std::nullopt};
    if (s[3] >= 'A' && s[3] <= 'E') return {4, special(static_cast<char>(keycode::kF1 + s[3] - 'A'))};
    return {4, std::nullopt};
  }
  std::size_t end = 2;
  while (end < s.size() && s[end] >= 0x30 && s[end] <= 0x3F) ++end;
  while (end < s.size() && s[end] >= 0x20 && s[end] <= 0x2F) ++end;
  // An unfinished sequence waits for its final byte, but from 16 bytes on it is given up and all
  // its bytes are dropped.
  if (end == s.size()) return {end >= kLongestSequence ? end : 0, std::nullopt};
  const char final = s[end];
  // The offending byte is left out of the count and decoded next as a key of its own: ESC [ 1 CR
  // drops three bytes and then gives Enter.
  if (final < 0x40 || final > 0x7E) return {end, std::nullopt};
  const std::optional<char> code =
      final == '~' ? tildeKey(leadingNumber(s.substr(2, end - 2))) : finalByteKey(final);
  if (!code) return {end + 1, std::nullopt};
  return {end + 1, special(*code)};
}

Escape escapeSequence(std::string_view s) {
  if (s.size() < 2) return {0, std::nullopt};
  if (s[1] == '[') return controlSequence(s);
  if (s[1] == 'O') {
    if (s.size() < 3) return {0, std::nullopt};
    const std::optional<char> code = finalByteKey(s[2]);
    if (!code) return {3, std::nullopt};
    return {3, special(*code)};
  }
  // Esc followed by an ordinary key: the Esc key alone.
  return {1, TypedKey{TypedKey::Kind::Control, std::string(1, kEsc)}};
}

std::size_t utf8Length(std::string_view bytes) {
  const auto first = static_cast<unsigned char>(bytes[0]);
  std::size_t expected = 1;
  if (first >= 0xC2 && first <= 0xDF) expected = 2;
  if (first >= 0xE0 && first <= 0xEF) expected = 3;
  if (first >= 0xF0 && first <= 0xF4) expected = 4;
  // Trail bytes are checked as they come: E3 81 returns 0 and waits, while E3 41 returns 1 at
  // once, so the 41 is still read as 'A'.
  for (std::size_t i = 1; i < expected; ++i) {
    if (i == bytes.size()) return 0;
    const auto next = static_cast<unsigned char>(bytes[i]);
    if (next < 0x80 || next > 0xBF) return i;
  }
  return expected;
}

}  // namespace

InputEncoding inputEncodingOf(const TextCodec& codec) {
  if (codec.passThrough()) return InputEncoding::ShiftJis;
  return codec.utf8Outside() ? InputEncoding::Utf8 : InputEncoding::SingleByte;
}

std::size_t characterLength(std::string_view bytes, InputEncoding encoding) {
  switch (encoding) {
    case InputEncoding::Utf8: return utf8Length(bytes);
    case InputEncoding::ShiftJis:
      if (bytes.size() == 1 && sjis::isLeadByte(static_cast<unsigned char>(bytes[0]))) return 0;
      return sjis::unitLength(bytes, 0);
    case InputEncoding::SingleByte: return 1;
  }
  return 1;
}

std::size_t KeyDecoder::decodeOne(std::vector<TypedKey>& keys) {
  const std::string_view rest = pending_;
  const char byte = rest[0];
  const bool wasAfterCr = afterCr_;
  afterCr_ = byte == kCr;
  if (byte == kEsc) {
    const Escape escape = escapeSequence(rest);
    if (escape.used == 0) afterCr_ = wasAfterCr;
    if (escape.key) keys.push_back(*escape.key);
    return escape.used;
  }
  // CR LF LF gives two Enters: the first LF is swallowed and clears afterCr_, so the second
  // counts.
  if (byte == kCr || (byte == kLf && !wasAfterCr)) {
    keys.push_back({TypedKey::Kind::Enter, std::string(1, kCr)});
  } else if (byte == kBs || byte == kDel) {
    keys.push_back({TypedKey::Kind::Backspace, std::string(1, kBs)});
  } else if (byte == '\0' || byte == kLf) {
    // NUL would look like the start of a special key; LF after CR is one Enter.
  } else if (sjis::isControl(static_cast<unsigned char>(byte))) {
    keys.push_back({TypedKey::Kind::Control, std::string(1, byte)});
  } else {
    const std::size_t length = characterLength(rest, encoding_);
    if (length == 0) {
      afterCr_ = wasAfterCr;
      return 0;
    }
    keys.push_back({TypedKey::Kind::Character, std::string(rest.substr(0, length))});
    return length;
  }
  return 1;
}

std::vector<TypedKey> KeyDecoder::feed(std::string_view bytes) {
  pending_ += bytes;
  std::vector<TypedKey> keys;
  std::size_t used = 0;
  while (!pending_.empty() && (used = decodeOne(keys)) > 0) pending_.erase(0, used);
  return keys;
}

std::vector<TypedKey> KeyDecoder::flush() {
  std::vector<TypedKey> keys;
  if (pending_ == std::string_view(&kEsc, 1)) {
    keys.push_back({TypedKey::Kind::Control, pending_});
  } else if (!pending_.empty() && pending_[0] != kEsc) {
    // feed stops at the first cut-off key, so what is left here is the bytes of one character.
    keys.push_back({TypedKey::Kind::Character, pending_});
  }
  pending_.clear();
  return keys;
}

void KeyDecoder::reset() {
  pending_.clear();
  afterCr_ = false;
}

}  // namespace velna
