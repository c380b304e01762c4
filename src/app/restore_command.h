// `velna restore NAME`: the capture NAME names checked, then sent to the
// organizer as the menu's restore sends it.
#pragma once

#include "app/command_environment.h"
#include "app/command_options.h"

namespace velna {

// Checks the capture (velna-capture check's findings, each on standard
// error) and refuses one with damage unless options.force; then sends it
// and ends with one closing line that says how far it came. Returns
// kStatusCompleted, kStatusIncomplete (the organizer's stop or a wrong
// answer), kStatusBadArguments (a NAME with no Shift-JIS form),
// kStatusDeviceOrFile (the capture could not be read before the sending)
// or kStatusRefusedCapture; a stop request during the check returns its
// signal's status. A fatal failure, a stop request or a wait that gave up
// during the sending ends the program instead (ProgramExit), once its
// closing line is written.
[[nodiscard]] int runRestore(const CommandOptions& options, const CommandEnvironment& environment);

}  // namespace velna
