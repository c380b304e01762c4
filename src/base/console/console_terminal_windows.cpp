/*
 * Carries out the terminal console's output and key input with the Windows console functions.
 * Output is split into text and cursor commands that run in order, each cursor move starting from
 * the position the console itself reports. Input events are read in batches and fed to the
 * decoder, which appends finished keys to the caller's list. The width is cached in columns_ and
 * changes only in takeResize, so columns() stays the same between those calls.
 */
#include "base/console/console_terminal_windows.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "base/console/console_handles_windows.h"
#include "base/console/console_screen_commands.h"
#include "base/text/wide_text_windows.h"

namespace velna {

namespace {

constexpr int kDefaultColumns = 80;

ConsoleKeyEvent keyEventOf(const KEY_EVENT_RECORD& record) {
  return {record.bKeyDown != FALSE, record.wRepeatCount, record.wVirtualKeyCode,
          static_cast<char16_t>(record.uChar.UnicodeChar), record.dwControlKeyState};
}

// The cursor moved by `columns` and `lines` (up is negative), kept within
// the window's top and the buffer's last column.
void moveCursor(HANDLE output, int columns, int lines) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output, &info)) return;
  // In a buffer 80 wide, 2 to the right of column 78 would be 80 and becomes 79, the last column.
  const int x = std::clamp(info.dwCursorPosition.X + columns, 0, std::max(info.dwSize.X - 1, 0));
  const int y = std::max(info.dwCursorPosition.Y + lines, static_cast<int>(info.srWindow.Top));
  ::SetConsoleCursorPosition(output, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)});
}

void home(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output, &info)) return;
  ::SetConsoleCursorPosition(output, COORD{0, info.srWindow.Top});
}

// The window's lines blank in the colours of the text.
void clearWindow(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output, &info)) return;
  const COORD top{0, info.srWindow.Top};
  // Rows span the window but columns span the whole buffer: width 80 with rows 0 to 24 gives 80 *
  // 25 = 2000 cells. The cursor stays where it is.
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.srWindow.Bottom - info.srWindow.Top + 1);
  DWORD done = 0;
  ::FillConsoleOutputCharacterW(output, L' ', cells, top, &done);
  ::FillConsoleOutputAttribute(output, info.wAttributes, cells, top, &done);
}

}  // namespace

std::optional<std::uint32_t> Win32ConsoleModeApi::mode(Side side) {
  DWORD found = 0;
  if (!::GetConsoleMode(handle(side), &found)) return std::nullopt;
  return found;
}

bool Win32ConsoleModeApi::setMode(Side side, std::uint32_t mode) {
  return ::SetConsoleMode(handle(side), mode) != FALSE;
}

// The order of the members matters: modes_ is built on api_, and bufferWidth reads output_, so
// both must be declared before their users.
WindowsConsoleTerminal::WindowsConsoleTerminal(void* input, void* output, void* stopEvent)
    : input_(input),
      output_(output),
      stopEvent_(stopEvent),
      api_(input, output),
      modes_(api_),
      columns_(bufferWidth()) {}

int WindowsConsoleTerminal::bufferWidth() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output_, &info) || info.dwSize.X <= 0) return kDefaultColumns;
  return info.dwSize.X;
}

bool WindowsConsoleTerminal::takeResize() {
  const int width = bufferWidth();
  // Compares with the last width reported, so a buffer that was widened and set back between two
  // calls counts as unchanged.
  if (width == columns_) return false;
  columns_ = width;
  return true;
}

void WindowsConsoleTerminal::show(std::string_view bytes) {
  for (const ScreenCommand& command : screenCommands(bytes)) {
    switch (command.kind) {
      case ScreenCommand::Kind::Text: writeToConsole(output_, wideFromUtf8(command.text)); break;
      case ScreenCommand::Kind::Home: home(output_); break;
      case ScreenCommand::Kind::Clear: clearWindow(output_); break;
      case ScreenCommand::Kind::Up: moveCursor(output_, 0, -command.count); break;
      case ScreenCommand::Kind::Right: moveCursor(output_, command.count, 0); break;
    }
  }
}

TerminalDevice::Input WindowsConsoleTerminal::takeKeys(bool blocking, std::vector<TypedKey>& keys) {
  // The stop comes first, so that it is seen even while keys keep coming.
  const std::array<HANDLE, 2> wakers = {stopEvent_, input_};
  for (;;) {
    if (blocking) {
      // When both handles are signalled, the wait returns the lower index, which is why the stop
      // event stands first in the array.
      const DWORD woke = ::WaitForMultipleObjects(2, wakers.data(), FALSE, INFINITE);
      if (woke == WAIT_OBJECT_0) return Input::Stop;
      if (woke != WAIT_OBJECT_0 + 1) return Input::Ended;
    }
    DWORD waiting = 0;
    if (!::GetNumberOfConsoleInputEvents(input_, &waiting)) return Input::Ended;
    // ReadConsoleInputW would block on an empty buffer, so a poll has to return here and a
    // blocking call goes back to the wait that a stop can wake.
    if (waiting == 0) {
      if (!blocking) return Input::Keys;
      continue;
    }
    std::array<INPUT_RECORD, 64> records;
    DWORD got = 0;
    // With 100 events waiting, 64 are read now; the other 36 stay in the console for the next
    // round or the next call.
    const DWORD wanted = std::min<DWORD>(waiting, records.size());
    if (!::ReadConsoleInputW(input_, records.data(), wanted, &got)) return Input::Ended;
    for (DWORD i = 0; i < got; ++i) {
      // Focus, menu, mouse and size events carry no key.
      if (records[i].EventType == KEY_EVENT) decoder_.feed(keyEventOf(records[i].Event.KeyEvent), keys);
    }
    // A batch may hold no key at all, for instance only mouse events; a blocking call then waits
    // on instead of returning empty-handed.
    if (!keys.empty() || !blocking) return Input::Keys;
  }
}

void WindowsConsoleTerminal::discardTyped() {
  ::FlushConsoleInputBuffer(input_);
  // Decoder state left by events already read must not carry over to keys typed after the discard.
  decoder_.reset();
}

}  // namespace velna
