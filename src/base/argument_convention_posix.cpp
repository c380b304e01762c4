// The command-line convention's system part on POSIX systems: no help
// argument besides -h and --help, and the stops are the signals.
#include "base/argument_convention.h"

#include "base/text/messages.h"

namespace velna {

bool isSystemHelpArgument(std::string_view /*argument*/) { return false; }

std::string_view stopStatusHelp() { return trLater("after the signal N (SIGINT, SIGTERM, SIGHUP).\n"); }

std::string_view outputStopStatusHelp() {
  return trLater("128+N the signal N stopped the writing of standard output.\n");
}

}  // namespace velna
