// The program entry: the command line, then the composition of the program
// around the main menu.
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/command_mode.h"
#include "app/command_options.h"
#include "base/argument_convention.h"
#include "base/console/console_factory.h"
#include "base/files/file_system_posix.h"
#include "app/main_menu.h"
#include "base/lifetime/program_end.h"
#include "base/lifetime/program_start.h"
#include "base/files/standard_streams.h"
#include "base/lifetime/stop_requests.h"
#include "base/text/text_codec.h"
#include "base/text/texts.h"
#include "backup/backup_transfer.h"
#include "backup/receive_context.h"
#include "link/termios_serial_port.h"
#include "restore/restore_transfer.h"

namespace {

void print(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

// Where /sys, /dev and /proc are read: "/", or for tests a tree shaped like
// them.
std::string systemRoot() {
  const char* root = std::getenv("VELNA_SYSFS_ROOT");
  return root != nullptr && *root != '\0' ? root : "/";
}

// Writes the help or the version to standard output; a failed write is
// reported and gives kStatusStandardOutputFailed.
int show(std::string_view text, std::string_view what) {
  return velna::showOnStandardOutput(velna::kProgramName, text, what)
             ? 0
             : velna::kStatusStandardOutputFailed;
}

[[nodiscard]] int runProgram(const std::string& serialDevice) {
  using namespace velna;
  // Before the console and the port exist, so that every wait of theirs
  // wakes at a stop request.
  StopRequests stops;
  installSignalHandlers(stops);
  try {
    const std::unique_ptr<Console> console = makeConsole(stops);
    ProgramEnd end(*console, stops);
    console->attach(end);
    PosixFileSystem files(TextCodec::forLocale());
    // Waits without limit; a missing device's report names those found.
    TermiosSerialPort port(serialDevice, end, stops, {}, PortOptions{std::nullopt, systemRoot()});
    BackupState backupState;  // lives for the whole run
    BackupTransfer backup(*console, port, files, end, backupState);
    RestoreTransfer restore(*console, port, files, end);
    MainMenu menu(*console, end, [&backup] { backup.run(); }, [&restore] { restore.run(); });
    menu.run();
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
}

// The command mode's own command line, then the command.
[[nodiscard]] int runCommandMode(const velna::CommandLine& line) {
  using namespace velna;
  const ParsedCommand parsed = parseCommand(line.commandArguments, line.serialDevice);
  switch (parsed.action) {
    case ParsedCommand::Action::ShowHelp:
      return show(commandUsageText(), "help");
    case ParsedCommand::Action::ShowVersion:
      return show(versionLine(kProgramName), "version");
    case ParsedCommand::Action::Refuse:
      print(stderr, refusalText(kProgramName, parsed.problem));
      return kStatusBadArguments;
    case ParsedCommand::Action::Run:
      break;
  }
  CommandEnvironment environment;
  environment.systemRoot = systemRoot();
  environment.stderrIsTerminal = ::isatty(STDERR_FILENO) == 1;
  return runCommand(parsed.options, environment);
}

}  // namespace

int main(int argc, char** argv) {
  velna::openMissingStandardStreams();
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const velna::CommandLine line = velna::parseCommandLine(arguments);
  switch (line.action) {
    case velna::CommandLineAction::ShowHelp:
      return show(velna::usageText(), "help");
    case velna::CommandLineAction::ShowVersion:
      return show(velna::versionLine(velna::kProgramName), "version");
    case velna::CommandLineAction::Refuse:
      print(stderr, velna::refusalText(velna::kProgramName, line.problem));
      return velna::kStatusBadArguments;
    case velna::CommandLineAction::RunCommand:
      return runCommandMode(line);
    case velna::CommandLineAction::Run:
      break;
  }
  // Without a converter the program could show nothing, not even a report.
  if (const auto missing = velna::missingConverterLine("velna", velna::TextCodec::forLocale())) {
    print(stderr, *missing);
    return velna::kStatusMissingConverter;
  }
  return runProgram(line.serialDevice);
}
