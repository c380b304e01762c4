#include "base/lifetime/program_start.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "base/text/wide_text_windows.h"

namespace velna {

namespace {

UINT gConsoleOutputPage = 0;  // the console's output code page before the program's

void restoreConsoleOutputPage() { ::SetConsoleOutputCP(gConsoleOutputPage); }

bool isConsole(DWORD stream) {
  const HANDLE handle = ::GetStdHandle(stream);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

// Gives a missing standard stream the NUL device, for the system's handle
// and for the C runtime's stream alike.
void openNul(DWORD stream, std::FILE* file, bool forWriting) {
  const HANDLE handle = ::GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    const HANDLE nul = ::CreateFileW(L"NUL", forWriting ? GENERIC_WRITE : GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (nul != INVALID_HANDLE_VALUE) ::SetStdHandle(stream, nul);
  }
  if (::_fileno(file) < 0) (void)std::freopen("NUL", forWriting ? "wb" : "rb", file);
}

}  // namespace

// Also: the C runtime's standard streams take bytes as they are (binary
// mode: no line end becomes CR LF, no 1A ends the input), and a console
// that shows standard output or error takes the bytes written to it as
// UTF-8, the program's outside encoding, until the program ends.
void openMissingStandardStreams(MissingOutput output) {
  const bool writable = output == MissingOutput::Discard;
  openNul(STD_INPUT_HANDLE, stdin, false);
  openNul(STD_OUTPUT_HANDLE, stdout, writable);
  openNul(STD_ERROR_HANDLE, stderr, writable);
  for (std::FILE* file : {stdin, stdout, stderr}) {
    if (::_fileno(file) >= 0) ::_setmode(::_fileno(file), _O_BINARY);
  }
  if (gConsoleOutputPage == 0 && (isConsole(STD_OUTPUT_HANDLE) || isConsole(STD_ERROR_HANDLE))) {
    gConsoleOutputPage = ::GetConsoleOutputCP();
    if (gConsoleOutputPage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
      std::atexit(restoreConsoleOutputPage);
    }
  }
}

// The arguments as Windows holds them, in UTF-16, rather than `argv`, which
// the C runtime has made in the system's code page (losing what it lacks).
std::vector<std::string> programArguments(int argc, char** argv) {
  (void)argc;
  (void)argv;
  int count = 0;
  LPWSTR* const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace velna
