// The Windows consoles' handle edge: what a standard handle is (a console,
// a pipe, a disk file or another device) and text shown on a console as
// UTF-16.
#pragma once

#include <string_view>

namespace velna {

enum class HandleKind {
  Console,  // a console's input or screen buffer
  Pipe,
  Disk,
  Other,  // NUL, a serial port, no handle at all, ...
};

// `handle` is a HANDLE. A character device counts as a console only when
// the console API takes it (GetConsoleMode succeeds): NUL does not.
[[nodiscard]] HandleKind handleKindOf(void* handle);

// Writes UTF-16 text to a console's screen buffer with WriteConsoleW, so
// that it shows on any code page. Output to a console that has gone is
// dropped.
void writeToConsole(void* output, std::wstring_view text);

}  // namespace velna
