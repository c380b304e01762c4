// The command line: the one setting of the program (serialDevice) and the
// informational options.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velna {

inline constexpr std::string_view kDefaultSerialDevice = "/dev/ttyS0";

enum class CommandLineAction {
  Run,          // start the program with `serialDevice`
  ShowHelp,     // print usageText() on standard output, status 0
  ShowVersion,  // print the version on standard output, status 0
  Refuse,       // print `problem` and usageText() on standard error, status 2
};

struct CommandLine {
  CommandLineAction action = CommandLineAction::Run;
  std::string serialDevice{kDefaultSerialDevice};
  std::string problem;  // one line without its end, set for Refuse only
};

// Reads the arguments after the program name, left to right:
// `--device PATH` or `-d PATH` sets serialDevice (the last one counts),
// `--help` and `--version` decide at once; anything else, or an option
// whose path is missing, is refused.
[[nodiscard]] CommandLine parseCommandLine(std::span<const std::string_view> arguments);

// The short usage text, ending with a line end.
[[nodiscard]] std::string_view usageText();

}  // namespace velna
