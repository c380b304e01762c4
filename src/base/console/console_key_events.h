// Key events as the Windows console reports them (the key records of
// ReadConsoleInputW) turned into the same key presses that console_keys.h
// decodes from the bytes of a POSIX terminal. No device here: the values of
// a key record are copied into a ConsoleKeyEvent first.
#pragma once

#include <cstdint>
#include <vector>

#include "base/console/console_keys.h"

namespace velna {

// The fields of one key record, with the console API's own values.
struct ConsoleKeyEvent {
  bool keyDown = true;
  std::uint16_t repeatCount = 1;  // a key held down: how often it came
  std::uint16_t virtualKey = 0;   // the key's virtual-key code
  char16_t character = 0;         // the UTF-16 unit it types; 0 for none
  std::uint32_t controlKeys = 0;  // Shift, Ctrl, Alt, ... as bits
};

// The virtual-key codes and control-key bits the decoder looks at.
namespace virtual_key {
inline constexpr std::uint16_t kTab = 0x09;
inline constexpr std::uint16_t kAlt = 0x12;
inline constexpr std::uint16_t kEscape = 0x1B;
inline constexpr std::uint16_t kPageUp = 0x21;
inline constexpr std::uint16_t kPageDown = 0x22;
inline constexpr std::uint16_t kEnd = 0x23;
inline constexpr std::uint16_t kHome = 0x24;
inline constexpr std::uint16_t kLeft = 0x25;
inline constexpr std::uint16_t kUp = 0x26;
inline constexpr std::uint16_t kRight = 0x27;
inline constexpr std::uint16_t kDown = 0x28;
inline constexpr std::uint16_t kInsert = 0x2D;
inline constexpr std::uint16_t kDelete = 0x2E;
inline constexpr std::uint16_t kF1 = 0x70;  // F2..F12 follow up to 0x7B
inline constexpr std::uint32_t kShiftPressed = 0x0010;
}  // namespace virtual_key

class KeyEventDecoder {
 public:
  // Appends the key presses of `event` to `keys`, as often as its repeat
  // count says: a character as UTF-8 (a surrogate pair that comes in two
  // events is one character; a lone surrogate is a character the codec
  // refuses); CR and LF as Enter, BS and DEL as Backspace, other control
  // characters (Tab, Esc, Ctrl+letter) as Control; Shift+Tab, the cursor,
  // editing and function keys as Special with their PC codes. A release
  // gives nothing, except the release of Alt that ends an Alt+number-pad
  // character, which carries that character. So do Shift, Ctrl and the
  // other keys that type nothing.
  void feed(const ConsoleKeyEvent& event, std::vector<TypedKey>& keys);
  // Forgets a surrogate that waits for its other half.
  void reset() { highSurrogate_ = 0; }

 private:
  void character(char16_t unit, std::vector<TypedKey>& keys);
  // A high surrogate whose other half did not come is a character of its own.
  void flushLoneSurrogate(std::vector<TypedKey>& keys);

  char16_t highSurrogate_ = 0;
};

}  // namespace velna
