// The command-line convention's system part on Windows: "/?" asks for the
// help, as it does of Windows' own programs, and the stops are the break
// keys and the console window (the numbers are those of the POSIX signals
// they stand for, as the exit status tells them).
#include "base/argument_convention.h"

#include "base/text/messages.h"

namespace velna {

bool isSystemHelpArgument(std::string_view argument) { return argument == "/?"; }

std::string_view stopStatusHelp() {
  return trLater("after a stop: N is 2 for Ctrl+C or Ctrl+Break, 1 for closing the console\n"
                 "window, 15 for a logoff or shutdown.\n");
}

std::string_view outputStopStatusHelp() {
  return trLater("128+N a stop ended the writing of standard output: N is 2 for Ctrl+C or\n"
                 "Ctrl+Break, 1 for closing the console window, 15 for a logoff or shutdown.\n");
}

}  // namespace velna
