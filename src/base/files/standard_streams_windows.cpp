#include "base/files/standard_streams.h"

#include <windows.h>

#include "base/files/file_system_windows.h"

namespace velna {

namespace {

// A console, not a file, a pipe or the NUL device (which is a character
// device too, but has no console mode).
bool isConsole(DWORD stream) {
  const HANDLE handle = ::GetStdHandle(stream);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

// The bytes go to the handles as they are: no line ends are translated.
std::unique_ptr<OutputFile> standardOutputFile(const StopRequests* stops) {
  return outputFileOn(::GetStdHandle(STD_OUTPUT_HANDLE), HandleEnd::KeepOpen, stops);
}

std::unique_ptr<InputFile> standardInputFile(const StopRequests* stops) {
  return inputFileOn(::GetStdHandle(STD_INPUT_HANDLE), false, stops);
}

bool standardOutputIsTerminal() { return isConsole(STD_OUTPUT_HANDLE); }

bool standardErrorIsTerminal() { return isConsole(STD_ERROR_HANDLE); }

}  // namespace velna
