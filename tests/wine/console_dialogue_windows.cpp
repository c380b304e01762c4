// A dialogue on the console room alone, for the test that drives the
// Windows console under Wine (test_console_wine.py): a title, a typed name,
// a single-key answer, then the program's end. The file named by the first
// argument gets a line for each of: the console's modes before the console
// exists, while it does and after it has gone; the bytes of the name and
// the key in hex; the exit status.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/console/console.h"
#include "base/console/console_factory.h"
#include "base/lifetime/program_end.h"
#include "base/lifetime/stop_requests.h"

namespace {

// コンソールの試験, 名前, よろしいですか (Y/N) in Shift-JIS (ソ ends in 5C).
constexpr std::string_view kTitle = "\x83\x52\x83\x93\x83\x5C\x81\x5B\x83\x8B\x82\xCC\x8E\x8E\x8C\xB1";
constexpr std::string_view kNamePrompt = "\x96\xBC\x91\x4F";
constexpr std::string_view kQuestion = "\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9 (Y/N) ";

std::string hex(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(c));
    text += two;
  }
  return text;
}

std::string modes() {
  DWORD in = 0;
  DWORD out = 0;
  const BOOL gotIn = ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &in);
  const BOOL gotOut = ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &out);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s", gotIn ? std::to_string(in).c_str() : "-",
                gotOut ? std::to_string(out).c_str() : "-");
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velna;
  if (argc < 2) return 2;
  std::FILE* report = std::fopen(argv[1], "wb");
  if (report == nullptr) return 2;
  const auto line = [report](const std::string& text) {
    std::fputs((text + "\n").c_str(), report);
    std::fflush(report);
  };
  line("modes before " + modes());
  StopRequests stops;
  installSignalHandlers(stops);
  int status = 0;
  try {
    const std::unique_ptr<Console> console = makeConsole(stops);
    ProgramEnd end(*console, stops);
    console->attach(end);
    line("modes during " + modes());
    console->clearScreen();
    console->writeLine(kTitle);
    console->write(kNamePrompt);
    const std::string name = readText(*console);
    line("name " + hex(name));
    console->write(kQuestion);
    const std::string key = console->waitKey();
    line("key " + hex(key));
    console->writeLine(key);
    end.endProgram();
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  line("modes after " + modes());
  line("status " + std::to_string(status));
  std::fclose(report);
  return status;
}
