// The command mode's line drawing on standard error alone, for the test
// that shows it on Wine's console (test_conventions_wine.py): a waiting
// line and a progress line redrawn in place and erased, a Japanese closing
// line, then another progress line erased before a last line. With the
// argument "legacy" the console's escape processing is off while it draws
// (an older console: the console API draws), with "processed" it is what
// StandardErrorMode makes it. The file named by the first argument gets
// the console's output modes before, while and after it draws.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/console/console_modes.h"
#include "base/console/standard_error.h"

namespace {

std::string mode() {
  DWORD found = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &found) ? std::to_string(found) : "-";
}

void draw() {
  using velna::writeStandardError;
  writeStandardError("\rwaiting for the organizer on COM1\x1b[K");
  writeStandardError("\r12 items, 1746 characters\x1b[K");
  writeStandardError("\r\x1b[K");
  writeStandardError("velna: \xE5\x8F\x97\xE4\xBF\xA1\xE5\xAE\x8C\xE4\xBA\x86\xEF\xBC\x81\xEF\xBC\x81 TEL.VEL written\n");
  writeStandardError("\r3 items, 120 characters\x1b[K");
  writeStandardError("\r\x1b[K");
  writeStandardError("last line\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::FILE* report = std::fopen(argv[1], "wb");
  if (report == nullptr) return 2;
  const std::string_view how = argv[2];
  std::string text = "before " + mode() + "\n";
  if (how == "legacy") {
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD found = 0;
    ::GetConsoleMode(error, &found);
    ::SetConsoleMode(error, found & ~DWORD{velna::console_mode::kVirtualTerminalProcessing});
    text += "during " + mode() + "\n";
    draw();
    ::SetConsoleMode(error, found);
  } else {
    const velna::StandardErrorMode processed;
    text += "during " + mode() + "\n";
    draw();
  }
  text += "after " + mode() + "\n";
  std::fputs(text.c_str(), report);
  std::fclose(report);
  return 0;
}
