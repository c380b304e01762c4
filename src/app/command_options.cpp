/*
 * Turns the words after the program name into a ParsedCommand, and makes the help text for the
 * same commands. parseCommand finds the subcommand, gives the remaining words to parseArguments
 * with that subcommand's option table, then checks the operands and the option values. A problem
 * is returned as text through refuse; nothing is printed here. The tables and the help share the
 * same OptionSpec constants, so an option's help is written once. Texts built at run time are kept
 * in function-local statics, so the message catalogue has to be open before the first call.
 */
#include "app/command_options.h"

#include <algorithm>

#include <array>
#include <charconv>
#include <limits>
#include <vector>

#include "base/argument_convention.h"
#include "base/text/messages.h"
#include "base/text/shown_text.h"
#include "link/serial_devices.h"
#include "link/serial_port_factory.h"

namespace velna {

namespace {

// Named apart from its OptionSpec because that one needs help text made at run time and cannot be
// constexpr, while parseCommand still has to recognise the option.
constexpr std::string_view kDeviceName = "device";
// The value may be left out, as --backup[=CONTROL] in the usage shows; parseCommand then reads the
// empty value as "existing".
constexpr OptionSpec kBackup{"backup", 0, "CONTROL",
                             trLater("keep the earlier NAME.VEL and NAME.MON: numbered\n"
                                     "(NAME.VEL.~N~), simple (NAME.VEL~) or existing\n"
                                     "(numbered where numbered ones are; the default)"),
                             true};
constexpr OptionSpec kForce{"force", 0, "", trLater("restore a capture that the check finds damaged")};
constexpr OptionSpec kQuiet{"quiet", 0, "", trLater("no progress line")};
constexpr OptionSpec kProgress{"progress", 0, "",
                               trLater("the progress line even when standard error is no terminal")};
constexpr OptionSpec kTimeout{"timeout", 0, "SECONDS",
                              trLater("give up when the organizer is silent this long\n"
                                      "(default 120; 0: wait for ever)")};

// The tables with the device option, made at the first use, in the
// language of the catalogue opened by then.
const OptionSpec& deviceOption() {
  // commandDeviceHelp returns a view of a static string, so the text outlives this option. The
  // language is fixed at the first call.
  static const OptionSpec option{kDeviceName, 'd', "PATH", commandDeviceHelp()};
  return option;
}
// Static, because tableOf hands out a span over the table. It has no --force, as restoreOptions
// has no --backup.
const std::array<OptionSpec, 5>& backupOptions() {
  static const std::array<OptionSpec, 5> table = {deviceOption(), kBackup, kQuiet, kProgress, kTimeout};
  return table;
}
const std::array<OptionSpec, 5>& restoreOptions() {
  static const std::array<OptionSpec, 5> table = {deviceOption(), kForce, kQuiet, kProgress, kTimeout};
  return table;
}
constexpr std::array<OptionSpec, 0> kDevicesOptions = {};
// Every option of backup and restore, for the help.
const std::array<OptionSpec, 6>& transferOptions() {
  // The union of the two tables above: an option added to one of them must be added here too, or
  // the help will not show it.
  static const std::array<OptionSpec, 6> table = {deviceOption(), kBackup, kForce, kQuiet, kProgress,
                                                  kTimeout};
  return table;
}

// Starts from a fresh ParsedCommand, so options already read are not passed on with a refusal.
ParsedCommand refuse(std::string problem) {
  ParsedCommand refused;
  refused.action = ParsedCommand::Action::Refuse;
  refused.problem = std::move(problem);
  return refused;
}

// The match is exact and case-sensitive. isSubcommand and parseCommand both ask here, so they
// agree on what a subcommand is.
std::optional<Subcommand> subcommandOf(std::string_view word) {
  if (word == "backup") return Subcommand::Backup;
  if (word == "restore") return Subcommand::Restore;
  if (word == "devices") return Subcommand::Devices;
  return std::nullopt;
}

std::span<const OptionSpec> tableOf(Subcommand subcommand) {
  switch (subcommand) {
    case Subcommand::Backup: return backupOptions();
    case Subcommand::Restore: return restoreOptions();
    case Subcommand::Devices: return kDevicesOptions;
  }
  // Reached only by a value outside the enumeration, which gets no options.
  return kDevicesOptions;
}

std::optional<std::chrono::seconds> secondsOf(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // With a 32-bit int this is 2147483: as milliseconds that is 2147483000, still under the limit
  // of 2147483647, while one second more would pass it.
  constexpr long kLongest = std::numeric_limits<int>::max() / 1000;  // fits a poll timeout
  // from_chars stops at the first character that is no digit, so comparing `end` refuses "10x". It
  // reads "-5" as a number, which the sign test refuses, and reports a number too large for long
  // through `error`.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > kLongest) {
    return std::nullopt;
  }
  return std::chrono::seconds{value};
}

}  // namespace

std::string_view deviceOptionHelp() {
  static const std::string help =
      fill(tr("serial device of the organizer (default %1)"), {kDefaultSerialDevice});
  return help;
}

std::string_view commandDeviceHelp() {
  // The fallback depends on the build's constant: where it is empty, a phrase describing the
  // choice takes the place of a path. That phrase brings its own line break, to wrap within the
  // help column.
  static const std::string help =
      fill(tr("serial device of the organizer (default $VELNA_DEVICE,\n"
              "else the only USB serial adapter, else %1)"),
           {kLastResortSerialDevice.empty() ? tr("the first\nport that is not the kernel's console")
                                            : std::string(kLastResortSerialDevice)});
  return help;
}

bool isSubcommand(std::string_view first) { return subcommandOf(first).has_value(); }

ParsedCommand parseCommand(std::span<const std::string> arguments, std::string_view givenDevice) {
  if (arguments.empty() || !isSubcommand(arguments.front())) return refuse(trLocal("no subcommand"));
  ParsedCommand parsed;
  CommandOptions& options = parsed.options;
  options.subcommand = *subcommandOf(arguments.front());
  // The starting value; a -d among the options replaces it below.
  options.serialDevice = givenDevice;

  // Only the words after the subcommand are parsed, against that subcommand's own table.
  const ParsedArguments given = parseArguments(arguments.subspan(1), tableOf(options.subcommand));
  // Help and version return before the operands are counted, so "velna backup --help" needs no
  // NAME.
  switch (given.request) {
    case ArgumentsRequest::Help: parsed.action = ParsedCommand::Action::ShowHelp; return parsed;
    case ArgumentsRequest::Version: parsed.action = ParsedCommand::Action::ShowVersion; return parsed;
    case ArgumentsRequest::Refuse: return refuse(given.problem);
    case ArgumentsRequest::Run: break;
  }
  const std::size_t operandsWanted = options.subcommand == Subcommand::Devices ? 0 : 1;
  if (given.operands.size() > operandsWanted) {
    // The index is that of the first operand too many: "backup a b" names b at index 1, "devices
    // x" names x at index 0.
    return refuse(fill(trLocal("unexpected argument '%1'"), {shownText(given.operands[operandsWanted])}));
  }
  if (given.operands.size() < operandsWanted) {
    return refuse(fill(trLocal("%1 needs a NAME"), {arguments.front()}));
  }
  if (operandsWanted == 1) {
    options.name = given.operands.front();
    // An empty NAME would mean the hidden files ".VEL" and ".MON"; one that
    // ends in "/" names a directory's hidden files as well.
    if (options.name.empty() || options.name.back() == '/') {
      return refuse(fill(trLocal("%1 needs a NAME, not '%2'"), {arguments.front(), shownText(options.name)}));
    }
  }

  // Options are applied in the order given and a later one overrides an earlier one, so "--quiet
  // --progress" shows the progress line. What is not given keeps the default of CommandOptions.
  for (const GivenOption& option : given.options) {
    if (option.name == kDeviceName) options.serialDevice = option.value;
    if (option.name == kBackup.name) {
      options.keep = keptCopiesNamed(option.value.empty() ? "existing" : option.value);
      // keptCopiesNamed gives no value for a word it does not know, and the user's own word is
      // then quoted in the refusal.
      if (!options.keep) {
        return refuse(fill(trLocal("option '--backup' needs numbered, existing or simple, not '%1'"),
                           {shownText(option.value)}));
      }
    }
    if (option.name == kForce.name) options.force = true;
    if (option.name == kQuiet.name) options.progress = ProgressChoice::Off;
    if (option.name == kProgress.name) options.progress = ProgressChoice::On;
    if (option.name == kTimeout.name) {
      const std::optional<std::chrono::seconds> seconds = secondsOf(option.value);
      if (!seconds) {
        return refuse(fill(trLocal("option '--timeout' needs a number of seconds, not '%1'"),
                           {shownText(option.value)}));
      }
      // 0 means to wait for ever, which is stored as no timeout at all; waitingText then names no
      // limit.
      options.timeout = seconds->count() == 0 ? std::nullopt : seconds;
    }
  }
  return parsed;
}

std::string commandUsageText() {
  // Made of separate messages, each translated on its own. The option list comes from
  // transferOptions, but the synopsis lines are written by hand and must be changed along with the
  // tables.
  return trLocal("usage: velna backup NAME [-d PATH] [--backup[=CONTROL]] [--quiet|--progress]\n"
                 "                    [--timeout SECONDS]\n"
                 "       velna restore NAME [-d PATH] [--force] [--quiet|--progress] [--timeout SECONDS]\n"
                 "       velna devices\n") +
         trLocal("One transfer without the menu, or the serial devices of this machine.\n") + "\n" +
         trLocal("  backup NAME   one backup from the organizer into NAME.VEL and NAME.MON\n"
                 "  restore NAME  check NAME.VEL, then send it to the organizer\n"
                 "  devices       the serial devices: path, stable name, driver, USB numbers,\n"
                 "                whether in use and whether this user may open them\n") +
         trLocal("A NAME ending in .VEL (any case) is the capture itself: backup low.vel writes\n"
                 "low.vel and low.mon, restore low.vel sends low.vel.\n") +
         "\n" + optionsHelp(transferOptions()) + "\n" +
         trLocal("Exit status: 0 completed; 1 ended without completing (an error outcome, the\n"
                 "organizer's stop, a wrong answer, a timeout); 2 bad usage; 3 a device or file\n"
                 "failure, standard output included; 4 a capture refused by the check; 128+N\n") +
         trLocal(stopStatusHelp());
}

}  // namespace velna
