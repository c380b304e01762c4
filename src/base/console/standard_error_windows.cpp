// Standard error on Windows: a console gets UTF-16, with the escape
// sequences processed by the console or carried out through its API.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "base/console/console_handles_windows.h"
#include "base/console/console_line_drawing.h"
#include "base/console/console_modes.h"
#include "base/console/standard_error.h"
#include "base/text/wide_text_windows.h"

namespace velna {

namespace {

// A console's screen buffer, drawn on with the console functions.
class ConsoleLineScreen final : public LineScreen {
 public:
  explicit ConsoleLineScreen(HANDLE output) : output_(output) {}

  void text(std::string_view utf8) override { writeToConsole(output_, wideFromUtf8(utf8)); }

  // Only the column changes: the row is read back from the console first. If that query fails, as
  // on a handle that is no screen buffer, the cursor stays where it is.
  void toLineStart() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(output_, &info)) return;
    ::SetConsoleCursorPosition(output_, COORD{0, info.dwCursorPosition.Y});
  }

  void eraseToLineEnd() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(output_, &info)) return;
    const COORD at = info.dwCursorPosition;
    // Counts from the cursor's cell to the right edge of the buffer, not of the visible window:
    // width 120 with the cursor at column 30 gives 90 cells. Filling moves no cursor, so text
    // drawn next starts where the erasing did.
    const DWORD cells = static_cast<DWORD>(std::max(info.dwSize.X - at.X, 0));
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(output_, L' ', cells, at, &done);
    ::FillConsoleOutputAttribute(output_, info.wAttributes, cells, at, &done);
  }

 private:
  const HANDLE output_;
};

HANDLE errorHandle() { return ::GetStdHandle(STD_ERROR_HANDLE); }

}  // namespace

void writeStandardError(std::string_view text) {
  const HANDLE output = errorHandle();
  DWORD mode = 0;
  // A handle whose mode cannot be read takes the byte path too, so `mode` holds a real value
  // below.
  if (handleKindOf(output) != HandleKind::Console || !::GetConsoleMode(output, &mode)) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    return;
  }
  // What the C runtime holds goes first.
  std::fflush(stderr);
  // The mode is read afresh on each call, so a change made by StandardErrorMode takes effect here
  // without any state shared between the two.
  if ((mode & console_mode::kVirtualTerminalProcessing) != 0) {
    writeToConsole(output, wideFromUtf8(text));
    return;
  }
  ConsoleLineScreen screen(output);
  drawOnLineScreen(text, screen);
}

StandardErrorMode::StandardErrorMode() {
  const HANDLE output = errorHandle();
  DWORD mode = 0;
  if (handleKindOf(output) != HandleKind::Console || !::GetConsoleMode(output, &mode)) return;
  // With the flag already set, found_ stays empty and the destructor leaves the console alone: the
  // mode belongs to whoever set it.
  if ((mode & console_mode::kVirtualTerminalProcessing) != 0) return;
  // found_ is filled only after the change succeeded, and with the mode from before it, so a
  // refusing console gets nothing put back.
  if (::SetConsoleMode(output, mode | console_mode::kVirtualTerminalProcessing)) found_ = mode;
}

StandardErrorMode::~StandardErrorMode() {
  if (found_) ::SetConsoleMode(errorHandle(), *found_);
}

}  // namespace velna
