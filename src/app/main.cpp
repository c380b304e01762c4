// The program entry: the command line, then the composition of the program
// around the main menu.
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
#include "app/devices_command.h"
#include "base/argument_convention.h"
#include "base/console/console_factory.h"
#include "base/console/standard_error.h"
#include "base/files/disk_file_system.h"
#include "app/main_menu.h"
#include "base/lifetime/program_end.h"
#include "base/lifetime/program_start.h"
#include "base/files/standard_streams.h"
#include "base/lifetime/stop_requests.h"
#include "base/text/messages.h"
#include "base/text/text_codec.h"
#include "base/text/texts.h"
#include "backup/backup_transfer.h"
#include "backup/receive_context.h"
#include "link/serial_port_factory.h"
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

// The menu program. It ends only through an ending path (ProgramExit).
[[noreturn]] void runProgram(const std::string& serialDevice) {
  using namespace velna;
  // Before the console and the port exist, so that every wait of theirs
  // wakes at a stop request.
  StopRequests stops;
  installSignalHandlers(stops);
  const std::unique_ptr<Console> console = makeConsole(stops);
  ProgramEnd end(*console, stops);
  console->attach(end);
  DiskFileSystem files(TextCodec::forLocale());
  // Waits without limit; a missing device's report names those found.
  const std::unique_ptr<SerialPort> port =
      makeSerialPort(serialDevice, end, stops, PortOptions{std::nullopt, systemRoot()});
  BackupState backupState;  // lives for the whole run
  BackupTransfer backup(*console, *port, files, end, backupState);
  RestoreTransfer restore(*console, *port, files, end);
  MainMenu menu(*console, end, [&backup] { backup.run(); }, [&restore] { restore.run(); });
  menu.run();
}

// The command mode's own command line, then the command.
[[nodiscard]] int runCommandMode(const velna::CommandLine& line) {
  using namespace velna;
  ParsedCommand parsed = parseCommand(line.commandArguments, line.deviceGiven ? line.serialDevice : "");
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
  // The progress line's escape sequences processed, where the console can.
  const StandardErrorMode errorMode;
  CommandEnvironment environment;
  environment.systemRoot = systemRoot();
  environment.stderrIsTerminal = standardErrorIsTerminal();
  const char* named = std::getenv("VELNA_DEVICE");
  if (!chooseCommandDevice(parsed.options, environment, named != nullptr ? named : "")) {
    return kStatusDeviceOrFile;
  }
  return runCommand(parsed.options, environment);
}

// What the command line asks for; the transfers end the program through its
// ending paths.
[[nodiscard]] int run(const velna::CommandLine& line) {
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
  runProgram(line.serialDevice);
}

}  // namespace

int main(int argc, char** argv) {
  velna::openMissingStandardStreams();
  std::setlocale(LC_ALL, "");
  velna::openMessages();
  const std::vector<std::string> arguments = velna::programArguments(argc, argv);
  const velna::CommandLine line = velna::parseCommandLine(arguments);
  try {
    return run(line);
  } catch (const velna::ProgramExit& exit) {
    // Every ending path of either mode: everything is closed and told.
    return exit.status;
  }
}
