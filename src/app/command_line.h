// The command line: the one setting of the program (serialDevice) and the
// informational options, read with the programs' shared convention
// (shell/command_options.h).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velna {

inline constexpr std::string_view kProgramName = "velna";
inline constexpr std::string_view kDefaultSerialDevice = "/dev/ttyS0";

enum class CommandLineAction {
  Run,          // start the program with `serialDevice`
  ShowHelp,     // print usageText() on standard output, status 0
  ShowVersion,  // print versionLine("velna") on standard output, status 0
  Refuse,       // print refusalText("velna", problem) on standard error, status 2
};

struct CommandLine {
  CommandLineAction action = CommandLineAction::Run;
  std::string serialDevice{kDefaultSerialDevice};
  std::string problem;  // one line without its end, set for Refuse only
};

// Reads the arguments after the program name: `--device PATH`,
// `--device=PATH`, `-d PATH` or `-dPATH` sets serialDevice (the last one
// counts); the first of -h/--help and --version decides at once; an unknown
// option, a missing path or an operand is refused.
[[nodiscard]] CommandLine parseCommandLine(std::span<const std::string> arguments);

// The usage text, ending with a line end.
[[nodiscard]] std::string usageText();

}  // namespace velna
