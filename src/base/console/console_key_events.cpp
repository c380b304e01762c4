/*
 * Turns console key records into TypedKey values. feed drops releases, except the one that ends an
 * Alt+number-pad character, then sends printable units to character, which joins surrogate halves
 * and writes UTF-8, and the remaining units to controlKey. A high surrogate waits in
 * highSurrogate_ across calls, so records must be fed in the order they came.
 */
#include "base/console/console_key_events.h"

#include <optional>
#include <string>

#include "base/console/console_chars.h"
#include "base/text/shown_text.h"

namespace velna {

namespace {

using namespace console_chars;

constexpr char16_t kFirstHighSurrogate = 0xD800;
constexpr char16_t kFirstLowSurrogate = 0xDC00;
constexpr char16_t kPastLowSurrogates = 0xE000;

bool isHighSurrogate(char16_t unit) { return unit >= kFirstHighSurrogate && unit < kFirstLowSurrogate; }
bool isLowSurrogate(char16_t unit) { return unit >= kFirstLowSurrogate && unit < kPastLowSurrogates; }

// A code point in UTF-8; a lone surrogate keeps its three bytes, which no
// codec takes.
std::string utf8(char32_t code) {
  std::string out;
  appendUtf8(out, code);
  return out;
}

// The braces pick the constructor from a list of characters, so the zero byte counts and the
// string is two bytes long.
TypedKey special(char code) { return {TypedKey::Kind::Special, std::string{'\0', code}}; }

// The PC code of a key that types no character.
std::optional<char> specialCode(std::uint16_t virtualKey) {
  using namespace virtual_key;
  switch (virtualKey) {
    case kUp: return keycode::kUp;
    case kDown: return keycode::kDown;
    case kLeft: return keycode::kLeft;
    case kRight: return keycode::kRight;
    case kHome: return keycode::kHome;
    case kEnd: return keycode::kEnd;
    case kPageUp: return keycode::kPageUp;
    case kPageDown: return keycode::kPageDown;
    case kInsert: return keycode::kInsert;
    case kDelete: return keycode::kDelete;
    case kF1 + 10: return keycode::kF11;
    case kF1 + 11: return keycode::kF12;
    default: break;
  }
  // F1 to F10 have consecutive codes on both sides: F5 (0x74) gives 0x3B + 4 = 0x3F. F11 and F12
  // break that run, so the switch takes them first.
  if (virtualKey >= kF1 && virtualKey < kF1 + 10) return static_cast<char>(keycode::kF1 + virtualKey - kF1);
  return std::nullopt;
}

// The key of an event, once; nullopt for one that gives nothing.
std::optional<TypedKey> controlKey(const ConsoleKeyEvent& event) {
  const char16_t unit = event.character;
  // Must come before the tests on the character: a Tab that carries its character would otherwise
  // leave as a plain Control key and lose the Shift.
  if (event.virtualKey == virtual_key::kTab && (event.controlKeys & virtual_key::kShiftPressed) != 0) {
    return special(keycode::kShiftTab);
  }
  if (unit == kCr || unit == kLf) return TypedKey{TypedKey::Kind::Enter, std::string(1, kCr)};
  if (unit == kBs || unit == kDel) return TypedKey{TypedKey::Kind::Backspace, std::string(1, kBs)};
  if (unit != 0) return TypedKey{TypedKey::Kind::Control, std::string(1, static_cast<char>(unit))};
  // Some consoles give Esc without its character.
  if (event.virtualKey == virtual_key::kEscape) return TypedKey{TypedKey::Kind::Control, std::string(1, kEsc)};
  if (const std::optional<char> code = specialCode(event.virtualKey)) return special(*code);
  return std::nullopt;
}

}  // namespace

void KeyEventDecoder::flushLoneSurrogate(std::vector<TypedKey>& keys) {
  if (highSurrogate_ == 0) return;
  keys.push_back({TypedKey::Kind::Character, utf8(highSurrogate_)});
  highSurrogate_ = 0;
}

void KeyEventDecoder::character(char16_t unit, std::vector<TypedKey>& keys) {
  if (highSurrogate_ != 0 && isLowSurrogate(unit)) {
    // Each half gives ten bits: 0xD83D 0xDE00 is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const char32_t code = 0x10000 + ((static_cast<char32_t>(highSurrogate_) - kFirstHighSurrogate) << 10) +
                          (static_cast<char32_t>(unit) - kFirstLowSurrogate);
    highSurrogate_ = 0;
    keys.push_back({TypedKey::Kind::Character, utf8(code)});
    return;
  }
  // No pair was formed, so a waiting half goes out first to keep the typed order. A lone low
  // surrogate falls through to the last line.
  flushLoneSurrogate(keys);
  if (isHighSurrogate(unit)) {
    highSurrogate_ = unit;
    return;
  }
  keys.push_back({TypedKey::Kind::Character, utf8(unit)});
}

void KeyEventDecoder::feed(const ConsoleKeyEvent& event, std::vector<TypedKey>& keys) {
  const bool altNumberPad = !event.keyDown && event.virtualKey == virtual_key::kAlt && event.character != 0;
  if (!event.keyDown && !altNumberPad) return;
  const int times = event.repeatCount == 0 ? 1 : event.repeatCount;
  for (int i = 0; i < times; ++i) {
    if (event.character >= 0x20 && event.character != kDel) {
      character(event.character, keys);
      continue;
    }
    std::optional<TypedKey> key = controlKey(event);
    if (!key) continue;  // Shift, Ctrl and the like, even between two halves
    // Runs after the check above, so a record without a key leaves a waiting half in place, while
    // a real key puts it out ahead of itself.
    flushLoneSurrogate(keys);
    keys.push_back(std::move(*key));
  }
}

}  // namespace velna
