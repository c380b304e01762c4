// The command mode: `velna backup NAME`, `velna restore NAME` and `velna
// devices`, for scripts and for users who want to be told how it went. The
// transfers are the menu program's own; what differs is around them: no
// questions, a progress line, a closing line that says how it ended, a wait
// limit, and exit statuses (command_environment.h). Each command has its
// room: backup_command.h, restore_command.h, devices_command.h.
#pragma once

#include "app/command_environment.h"
#include "app/command_options.h"

namespace velna {

// Runs one command; returns its exit status. Messages go to standard error
// in the locale's encoding, the device list to standard output. A transfer
// that a fatal failure, a stop request or a wait that gave up ends, ends the
// program instead, through its ending path (ProgramExit, caught by main) with
// that ending's status, once its closing line is written.
[[nodiscard]] int runCommand(const CommandOptions& options, const CommandEnvironment& environment);

}  // namespace velna
