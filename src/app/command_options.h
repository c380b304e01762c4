// The command mode's command line: `velna backup NAME`, `velna restore
// NAME`, `velna devices`, each with its options. Without one of these
// subcommands first, velna is the menu program (command_line.h).
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/files/kept_copies.h"

namespace velna {

enum class Subcommand { Backup, Restore, Devices };

// How long a wait for the organizer may last by default. Generous because
// the organizer's user starts the transmission by hand after velna is
// started; a line that died is still noticed within two minutes.
inline constexpr std::chrono::seconds kDefaultTimeout{120};

enum class ProgressChoice { Auto, Off, On };

struct CommandOptions {
  Subcommand subcommand = Subcommand::Devices;
  std::string name;  // NAME as given, in the locale's encoding
  std::string serialDevice;  // empty: none named, chooseCommandDevice chooses
  bool force = false;  // restore: send a capture the check finds damaged
  ProgressChoice progress = ProgressChoice::Auto;
  std::optional<KeptCopies> keep;  // backup: the earlier pair is kept so (none: replaced)
  std::optional<std::chrono::seconds> timeout{kDefaultTimeout};  // none: no limit
};

struct ParsedCommand {
  enum class Action { Run, ShowHelp, ShowVersion, Refuse } action = Action::Run;
  CommandOptions options;
  std::string problem;  // Refuse: for refusalText, without the program's name
};

// True when `first` names a subcommand, so that the command mode runs.
[[nodiscard]] bool isSubcommand(std::string_view first);

// Reads the arguments from the subcommand on, with the programs' shared
// convention (base/argument_convention.h). Options may stand before or after
// NAME: -d/--device PATH, --backup[=CONTROL] (backup only: numbered,
// existing, the default, or simple), --force (restore only), --quiet, --progress (the
// last of the two counts), --timeout SECONDS (0: no limit), -h/--help,
// --version. `givenDevice` is the device named before the subcommand
// (empty: none) unless -d names another.
[[nodiscard]] ParsedCommand parseCommand(std::span<const std::string> arguments,
                                         std::string_view givenDevice);

// The help of the menu program's device option, naming its default device:
// "serial device of the organizer (default /dev/ttyS0)" on Linux.
[[nodiscard]] std::string_view deviceOptionHelp();

// The help of the command mode's device option, telling how the device is
// chosen when none is named (devices_command.h).
[[nodiscard]] std::string_view commandDeviceHelp();

// The usage text of the command mode with its exit statuses, ending with a
// line end.
[[nodiscard]] std::string commandUsageText();

}  // namespace velna
