#include "app/command_line.h"

#include <utility>

namespace velna {

namespace {

CommandLine refuse(std::string problem) {
  CommandLine refused;
  refused.action = CommandLineAction::Refuse;
  refused.problem = std::move(problem);
  return refused;
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help") return {CommandLineAction::ShowHelp, line.serialDevice, {}};
    if (argument == "--version") return {CommandLineAction::ShowVersion, line.serialDevice, {}};
    if (argument == "--device" || argument == "-d") {
      if (i + 1 == arguments.size()) {
        return refuse("velna: option " + std::string(argument) + " needs a device path");
      }
      line.serialDevice = arguments[++i];
      continue;
    }
    const bool looksLikeOption = argument.size() > 1 && argument.front() == '-';
    return refuse((looksLikeOption ? "velna: unknown option " : "velna: unexpected argument ") +
                  std::string(argument));
  }
  return line;
}

std::string_view usageText() {
  return "usage: velna [--device PATH]\n"
         "Moves the data of a VELNA organizer to and from this PC.\n"
         "\n"
         "  -d, --device PATH  serial device of the organizer (default /dev/ttyS0)\n"
         "      --help         show this text\n"
         "      --version      show the version\n";
}

}  // namespace velna
