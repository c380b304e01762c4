// Standard error as the command mode speaks on it: its messages and its
// progress line, each written whole and at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velna {

// Writes `text` to standard error and flushes it. On a POSIX system, and
// on Windows to a pipe or a file, the bytes go as they are. On Windows to a
// console the text (UTF-8) goes as UTF-16 through WriteConsoleW, so that
// Japanese shows whatever the console's code page: as it is where the
// console processes escape sequences (see StandardErrorMode), else drawn
// through the console API (console_line_drawing.h), the cursor set by
// SetConsoleCursorPosition and the line erased by FillConsoleOutputCharacter,
// so that no escape sequence shows as text.
void writeStandardError(std::string_view text);

// While it lives, the console that standard error shows on processes
// escape sequences (Windows 10 and later: ENABLE_VIRTUAL_TERMINAL_PROCESSING),
// and the mode it had is put back when it goes. It does nothing on a POSIX
// system, when standard error is no console, or on a console that refuses
// the mode (an older one: writeStandardError then draws through the console
// API).
class StandardErrorMode {
 public:
  StandardErrorMode();
  ~StandardErrorMode();
  StandardErrorMode(const StandardErrorMode&) = delete;
  StandardErrorMode& operator=(const StandardErrorMode&) = delete;

 private:
  std::optional<std::uint32_t> found_;  // the mode put back, when one was changed
};

}  // namespace velna
