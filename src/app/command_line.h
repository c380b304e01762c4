// The command line: the one setting of the program (serialDevice) and the
// informational options, read with the programs' shared convention
// (base/argument_convention.h).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/serial_port_factory.h"

namespace velna {

inline constexpr std::string_view kProgramName = "velna";

enum class CommandLineAction {
  Run,          // start the menu program with `serialDevice`
  RunCommand,   // the command mode: `commandArguments` from the subcommand on
  ShowHelp,     // print usageText() on standard output, status 0
  ShowVersion,  // print versionLine("velna") on standard output, status 0
  Refuse,       // print refusalText("velna", problem) on standard error, status 2
};

struct CommandLine {
  CommandLineAction action = CommandLineAction::Run;
  std::string serialDevice{kDefaultSerialDevice};
  bool deviceGiven = false;  // serialDevice was named, not the default
  std::string problem;  // one line without its end, set for Refuse only
  std::vector<std::string> commandArguments;  // RunCommand only
};

// Reads the arguments after the program name: `--device PATH`,
// `--device=PATH`, `-d PATH` or `-dPATH` sets serialDevice (the last one
// counts); the first of -h/--help and --version decides at once; an unknown
// option or a missing path is refused. A first operand that names a
// subcommand (command_options.h) leads to the command mode, with the device
// given so far as its default; any other operand is refused.
[[nodiscard]] CommandLine parseCommandLine(std::span<const std::string> arguments);

// The usage text, ending with a line end.
[[nodiscard]] std::string usageText();

}  // namespace velna
