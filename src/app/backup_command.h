// `velna backup NAME`: one backup from the organizer into the files NAME
// names, as the menu's backup makes it.
#pragma once

#include "app/command_environment.h"
#include "app/command_options.h"

namespace velna {

// Receives one backup and ends with one closing line that says how it
// ended, where its files are and what arrived. Returns kStatusCompleted,
// kStatusIncomplete (an error outcome or the organizer's stop) or
// kStatusBadArguments (a NAME with no Shift-JIS form). A fatal failure, a
// stop request or a wait that gave up ends the program instead
// (ProgramExit), once the files are finished and its closing line is
// written.
[[nodiscard]] int runBackup(const CommandOptions& options, const CommandEnvironment& environment);

}  // namespace velna
