// Bytes typed on a terminal turned into key presses: characters of the
// outside encoding, Enter, Backspace, other control keys, and the escape
// sequences of cursor and function keys as PC scan codes. No device here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/text_codec.h"

namespace velna {

// How the outside encoding divides bytes into characters.
enum class InputEncoding { Utf8, ShiftJis, SingleByte };
[[nodiscard]] InputEncoding inputEncodingOf(const TextCodec& codec);

// The PC keyboard codes of the special keys (the byte after the zero).
namespace keycode {
inline constexpr char kF1 = 0x3B;  // F2..F10 follow up to 0x44
inline constexpr char kF11 = static_cast<char>(0x85);
inline constexpr char kF12 = static_cast<char>(0x86);
inline constexpr char kHome = 0x47;
inline constexpr char kUp = 0x48;
inline constexpr char kPageUp = 0x49;
inline constexpr char kLeft = 0x4B;
inline constexpr char kRight = 0x4D;
inline constexpr char kEnd = 0x4F;
inline constexpr char kDown = 0x50;
inline constexpr char kPageDown = 0x51;
inline constexpr char kInsert = 0x52;
inline constexpr char kDelete = 0x53;
inline constexpr char kShiftTab = 0x0F;
}  // namespace keycode

struct TypedKey {
  enum class Kind {
    Character,  // `bytes`: one character in the outside encoding
    Special,    // `bytes`: the zero byte and the key's code
    Enter,      // CR, or LF not right after a CR
    Backspace,  // DEL or BS
    Control,    // `bytes`: another control byte (Tab, Esc, Ctrl+letter)
  };
  Kind kind;
  std::string bytes;

  friend bool operator==(const TypedKey&, const TypedKey&) = default;
};

// The length of the character that starts `bytes` (not empty), or 0 when it
// is cut off at the end. A malformed start is a character of its own, which
// the codec then refuses.
[[nodiscard]] std::size_t characterLength(std::string_view bytes, InputEncoding encoding);

class KeyDecoder {
 public:
  explicit KeyDecoder(InputEncoding encoding) : encoding_(encoding) {}

  // Decodes what it can; a sequence cut off at the end waits for the next
  // bytes. Unknown escape sequences are dropped whole; NUL is dropped.
  [[nodiscard]] std::vector<TypedKey> feed(std::string_view bytes);
  // True while a cut-off sequence waits.
  [[nodiscard]] bool pending() const { return !pending_.empty(); }
  // Gives up waiting: a lone ESC is the Esc key, a cut-off character goes
  // out as it is, a cut-off escape sequence is dropped.
  [[nodiscard]] std::vector<TypedKey> flush();
  void reset();

 private:
  // Decodes the key at the start of pending_; returns the bytes it used, or
  // 0 when the key is cut off.
  std::size_t decodeOne(std::vector<TypedKey>& keys);

  const InputEncoding encoding_;
  std::string pending_;
  bool afterCr_ = false;
};

}  // namespace velna
