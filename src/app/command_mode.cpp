#include "app/command_mode.h"

#include "app/backup_command.h"
#include "app/devices_command.h"
#include "app/restore_command.h"
#include "base/argument_convention.h"

namespace velna {

int runCommand(const CommandOptions& options, const CommandEnvironment& environment) {
  switch (options.subcommand) {
    case Subcommand::Backup: return runBackup(options, environment);
    case Subcommand::Restore: return runRestore(options, environment);
    case Subcommand::Devices: return runDevices(environment);
  }
  return kStatusBadArguments;
}

}  // namespace velna
