/*
 * Classifies Windows handles and writes UTF-16 to a console in limited chunks.
 */
#include "base/console/console_handles_windows.h"

#include <windows.h>

#include <algorithm>

namespace velna {

namespace {

// WriteConsoleW takes a limited number of units at once.
constexpr std::size_t kMostUnitsAtOnce = 8192;

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit < 0xDC00; }

}  // namespace

HandleKind handleKindOf(void* handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return HandleKind::Other;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK: return HandleKind::Disk;
    case FILE_TYPE_PIPE: return HandleKind::Pipe;
    case FILE_TYPE_CHAR: {
      DWORD mode = 0;
      // GetFileType reports FILE_TYPE_CHAR for NUL and serial ports too, so the mode query
      // decides; the mode itself is not used.
      return ::GetConsoleMode(handle, &mode) ? HandleKind::Console : HandleKind::Other;
    }
    default: return HandleKind::Other;
  }
}

void writeToConsole(void* output, std::wstring_view text) {
  while (!text.empty()) {
    std::size_t count = std::min(text.size(), kMostUnitsAtOnce);
    // A surrogate pair goes out whole.
    if (count < text.size() && count > 1 && isHighSurrogate(text[count - 1])) --count;
    DWORD written = 0;
    // A call may write fewer units than asked, so only `written` are removed below: 10000 units go
    // out as 8192, then 1808. Stopping on zero written keeps the loop from spinning forever.
    if (!::WriteConsoleW(output, text.data(), static_cast<DWORD>(count), &written, nullptr) || written == 0) {
      return;
    }
    text.remove_prefix(std::min<std::size_t>(written, text.size()));
  }
}

}  // namespace velna
