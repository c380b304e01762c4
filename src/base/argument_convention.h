// The command-line convention of the three programs, on glibc's getopt_long:
//   -h and --help, --version (added to every table), "--option value" and
//   "--option=value", "-o value" and "-ovalue", a unique prefix of a long
//   option, options before and after the operands, "--" ending the options,
//   and "-" an operand like any other (standard input or output). Where the
//   system has a help convention of its own (Windows: "/?"), it asks for the
//   help as -h does.
// A program with subcommands parses twice: its own table with
// OperandOrder::StopAtFirst (the first operand is the subcommand, what
// follows it is left unparsed in `operands`), then the subcommand's table
// over the subcommand's arguments.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velna {

// One option of a table. The name is the long name without "--".
struct OptionSpec {
  std::string_view name;
  char shortName = 0;          // 0: a long option only
  std::string_view valueName;  // empty: takes no value; else its name in the help ("PATH")
  // One line or more (each '\n' starts a continued line): a message
  // (trLater, base/text/messages.h), shown in the user's language, or
  // Shift-JIS text already translated.
  std::string_view help;
  // The value may be left out, and is given only as "--option=value"
  // (shown "--option[=VALUE]"); left out, it is empty.
  bool valueOptional = false;
};

enum class OperandOrder {
  Anywhere,     // operands and options mix freely
  StopAtFirst,  // the first operand ends the options; the rest stays as operands
};

enum class ArgumentsRequest {
  Run,      // `options` and `operands` hold what was given
  Help,     // -h or --help came first: print the help on standard output, status 0
  Version,  // --version came first: print "PROGRAM 2.12" on standard output, status 0
  Refuse,   // `problem` says what is wrong: see refusalText, status 2
};

struct GivenOption {
  std::string_view name;  // OptionSpec::name of the table
  std::string value;      // empty for an option without a value
};

struct ParsedArguments {
  ArgumentsRequest request = ArgumentsRequest::Run;
  std::vector<GivenOption> options;   // in the order given
  std::vector<std::string> operands;  // in the order given, "-" included
  bool endMarked = false;             // a "--" ended the options
  std::string problem;                // Refuse only: "unknown option '--bogus'"

  // Whether the option was given; the value it was last given.
  [[nodiscard]] bool has(std::string_view name) const;
  [[nodiscard]] std::optional<std::string> last(std::string_view name) const;
};

// Reads `arguments` (without the program name) left to right against
// `table`. The first -h/--help (or isSystemHelpArgument, where an operand
// may stand) or --version decides at once, as does the first problem: an unknown or ambiguous option, a missing value, a value
// given to an option that takes none. Not reentrant (getopt's own state).
[[nodiscard]] ParsedArguments parseArguments(std::span<const std::string> arguments,
                                             std::span<const OptionSpec> table,
                                             OperandOrder order = OperandOrder::Anywhere);

// Whether `argument` asks for the help by the system's own convention:
// "/?" on Windows; no argument elsewhere, where "/?" is a path like another.
[[nodiscard]] bool isSystemHelpArgument(std::string_view argument);

// How the programs' help names the stops that end them with 128 + N, as
// this system makes them. On POSIX systems the signals:
//   stopStatusHelp():       "after the signal N (SIGINT, SIGTERM, SIGHUP).\n"
//   outputStopStatusHelp(): "128+N the signal N stopped the writing of standard output.\n"
// On Windows the keys and the console window instead (Ctrl+C and
// Ctrl+Break for 2, closing the window for 1, a logoff or shutdown for 15).
// Each ends with a line end; stopStatusHelp follows "128+N" and a line end.
[[nodiscard]] std::string_view stopStatusHelp();
[[nodiscard]] std::string_view outputStopStatusHelp();

// The help lines of a table, -h/--help and --version included, aligned:
//   "  -d, --device PATH  the serial device\n"
[[nodiscard]] std::string optionsHelp(std::span<const OptionSpec> table);

// "PROGRAM 2.12\n".
[[nodiscard]] std::string versionLine(std::string_view program);

// What a refused command line shows on standard error:
//   "PROGRAM: PROBLEM\nTry 'PROGRAM --help' for more information.\n"
[[nodiscard]] std::string refusalText(std::string_view program, std::string_view problem);

// The exit status of a refused command line.
inline constexpr int kStatusBadArguments = 2;

}  // namespace velna
