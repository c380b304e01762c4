#include "base/console/console_terminal_windows.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "base/console/console_handles_windows.h"

namespace velna {

namespace {

constexpr int kDefaultColumns = 80;

ConsoleKeyEvent keyEventOf(const KEY_EVENT_RECORD& record) {
  return {record.bKeyDown != FALSE, record.wRepeatCount, record.wVirtualKeyCode,
          static_cast<char16_t>(record.uChar.UnicodeChar), record.dwControlKeyState};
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
  if (width == columns_) return false;
  columns_ = width;
  return true;
}

void WindowsConsoleTerminal::show(std::string_view bytes) { writeToConsole(output_, wideOf(bytes)); }

TerminalDevice::Input WindowsConsoleTerminal::takeKeys(bool blocking, std::vector<TypedKey>& keys) {
  // The stop comes first, so that it is seen even while keys keep coming.
  const std::array<HANDLE, 2> wakers = {stopEvent_, input_};
  for (;;) {
    if (blocking) {
      const DWORD woke = ::WaitForMultipleObjects(2, wakers.data(), FALSE, INFINITE);
      if (woke == WAIT_OBJECT_0) return Input::Stop;
      if (woke != WAIT_OBJECT_0 + 1) return Input::Ended;
    }
    DWORD waiting = 0;
    if (!::GetNumberOfConsoleInputEvents(input_, &waiting)) return Input::Ended;
    if (waiting == 0) {
      if (!blocking) return Input::Keys;
      continue;
    }
    std::array<INPUT_RECORD, 64> records;
    DWORD got = 0;
    const DWORD wanted = std::min<DWORD>(waiting, records.size());
    if (!::ReadConsoleInputW(input_, records.data(), wanted, &got)) return Input::Ended;
    for (DWORD i = 0; i < got; ++i) {
      // Focus, menu, mouse and size events carry no key.
      if (records[i].EventType == KEY_EVENT) decoder_.feed(keyEventOf(records[i].Event.KeyEvent), keys);
    }
    if (!keys.empty() || !blocking) return Input::Keys;
  }
}

void WindowsConsoleTerminal::discardTyped() {
  ::FlushConsoleInputBuffer(input_);
  decoder_.reset();
}

}  // namespace velna
