// The terminal under the terminal console: the screen it draws on, how wide
// that is, and the keys typed on it.
#pragma once

#include <string_view>
#include <vector>

#include "base/console/console_keys.h"

namespace velna {

// Abstract so that the line editor and the screen of the terminal console
// are the same on every system. The real implementations are the POSIX
// terminal (console_terminal_posix.h) and the Windows console
// (console_terminal_windows.h).
class TerminalDevice {
 public:
  virtual ~TerminalDevice() = default;

  // The column count at which the terminal starts a new line (80 when it
  // does not say).
  [[nodiscard]] virtual int columns() const = 0;
  // True once after each change that may have changed columns().
  [[nodiscard]] virtual bool takeResize() = 0;

  // Shows `bytes`: text in the encoding the console converts to (the
  // outside encoding of its codec), BEL, BS, CR, LF, and the sequences
  // ESC [ H (home), ESC [ 2 J (clear), ESC [ A (up) and ESC [ n C (n right).
  // A character that fills the last column leaves the cursor at that edge
  // until the next output. Output to a terminal that has gone is dropped.
  virtual void show(std::string_view bytes) = 0;

  enum class Input {
    Keys,   // what was typed is in `keys` (perhaps nothing)
    Stop,   // a stop request is pending
    Ended,  // the terminal has gone or cannot be read
  };
  // Appends the keys typed, oldest first, to `keys`; a character's bytes
  // are in the outside encoding. Blocking: waits until something has been
  // read, the terminal is gone or a stop request is pending (which wakes
  // the wait at once). Not blocking: never waits and never gives Stop.
  [[nodiscard]] virtual Input takeKeys(bool blocking, std::vector<TypedKey>& keys) = 0;
  // Drops every key typed and not yet taken.
  virtual void discardTyped() = 0;
};

}  // namespace velna
