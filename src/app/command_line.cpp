/*
 * Turns the program's arguments into one CommandLine that tells the caller what to do, and builds
 * the usage text. Parsing and help read the same option table, so an option added there reaches
 * both. Nothing is printed here: a refusal travels back as an action with its problem text.
 */
#include "app/command_line.h"

#include <array>
#include <utility>

#include "app/command_options.h"
#include "base/argument_convention.h"
#include "base/text/messages.h"
#include "base/text/shown_text.h"

namespace velna {

namespace {

// Made at the first use, in the language of the catalogue opened by then.
const std::array<OptionSpec, 1>& options() {
  // Built once, so the help text keeps its first language; a catalogue opened after the first
  // parse comes too late for it.
  static const std::array<OptionSpec, 1> table = {{
      {"device", 'd', "PATH", deviceOptionHelp()},
  }};
  return table;
}

CommandLine refuse(std::string problem) {
  CommandLine refused;
  refused.action = CommandLineAction::Refuse;
  refused.problem = std::move(problem);
  return refused;
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string> arguments) {
  // Stopping at the first operand leaves a subcommand's own options unread: in `-d /dev/ttyS0
  // backup A --keep`, only `-d` is handled here.
  const ParsedArguments parsed = parseArguments(arguments, options(), OperandOrder::StopAtFirst);
  CommandLine line;
  switch (parsed.request) {
    case ArgumentsRequest::Help: line.action = CommandLineAction::ShowHelp; return line;
    case ArgumentsRequest::Version: line.action = CommandLineAction::ShowVersion; return line;
    case ArgumentsRequest::Refuse: return refuse(parsed.problem);
    case ArgumentsRequest::Run: break;
  }
  if (std::optional<std::string> device = parsed.last("device")) {
    line.serialDevice = *device;
    line.deviceGiven = true;
  }
  // With endMarked set, even a subcommand's name falls through to the refusal below.
  if (!parsed.operands.empty() && isSubcommand(parsed.operands.front()) && !parsed.endMarked) {
    line.action = CommandLineAction::RunCommand;
    line.commandArguments = parsed.operands;
    return line;
  }
  if (!parsed.operands.empty()) {
    return refuse(fill(trLocal("unexpected argument '%1'"), {shownText(parsed.operands.front())}));
  }
  // Without operands the action is still the default, Run.
  return line;
}

std::string usageText() {
  return trLocal("usage: velna [--device PATH]\n"
                 "       velna backup|restore NAME [options]    (velna backup --help)\n"
                 "       velna devices\n") +
         trLocal("Moves the data of a VELNA organizer to and from this PC: the menu program,\n"
                 "or one transfer as a command.\n") +
         "\n" + optionsHelp(options()) + "\n" +
         trLocal("Exit status of the menu program: 0 on every way out of the program, 2 for a\n"
                 "command line it does not understand, 3 when the help or the version cannot be\n"
                 "written. The commands: see velna backup --help.\n");
}

}  // namespace velna
