/*
 * Turns the argument list into an Options value or a one-line problem, and builds the help from
 * the same option table. parseArguments splits the arguments by that table, then apply handles the
 * given options one by one, leaving the small languages of --fault and --answer to applyFault and
 * applyAnswer. Rules that involve two options are checked only after all of them have been
 * applied. The first problem found ends the parsing, and no half-filled Options leaves here.
 */
#include "options.h"

#include <array>
#include <charconv>

#include "base/text/messages.h"
#include "base/text/shown_text.h"

namespace velna::organizer {

namespace {

// Takes the whole text or nothing: "12" gives 12, while "12x" stops before the end and is refused.
// An empty text, a sign, a leading space, a number beyond 64 bits and 0 are refused too. Callers
// can therefore count from 1 without checking again.
std::optional<std::uint64_t> positive(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

// "NAME:N" or "NAME": true when understood.
bool applyFault(std::string_view spec, Faults& faults) {
  // The one fault without a number, so it is matched before the colon is looked for.
  // "ignore-dc3:2" falls through to the table, matches no name there and is refused.
  if (spec == "ignore-dc3") {
    faults.ignoreDc3 = true;
    return true;
  }
  const std::size_t colon = spec.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = spec.substr(0, colon);
  const auto number = positive(spec.substr(colon + 1));
  if (!number) return false;
  struct Entry {
    std::string_view name;
    // A pointer to the member of Faults that the name sets, so a new numbered fault needs a field
    // and a table entry but no code of its own.
    std::optional<std::uint64_t> Faults::*field;
  };
  static constexpr Entry kEntries[] = {
      {"checksum", &Faults::badChecksumRecord},   {"stop", &Faults::stopBeforeRecord},
      {"error", &Faults::errorBeforeRecord},      {"junk", &Faults::junkBeforeRecord},
      {"hangup", &Faults::hangUpAtRecord},        {"wrong-answer", &Faults::wrongAnswerItem},
      {"stop-in-pause", &Faults::stopInPauseItem}, {"no-answer", &Faults::noAnswerItem},
  };
  for (const Entry& entry : kEntries) {
    if (entry.name == name) {
      // Different faults add up over several --fault options, while the same name given again
      // replaces its earlier number.
      faults.*entry.field = number;
      return true;
    }
  }
  return false;
}

// "HEX" as pairs of hexadecimal digits: the bytes, or nothing.
std::optional<std::string> hexBytes(std::string_view text) {
  // An odd count is refused first, which also keeps the two-character steps below inside the text.
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    // A pair such as "1g" parses as 1 and stops after one character, so the end is compared as
    // well as the error. For "111313" the three rounds give the bytes 0x11, 0x13 and 0x13.
    if (error != std::errc() || end != text.data() + i + 2) return std::nullopt;
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// "start=HEX", "item:N=HEX" or "later=HEX": true when understood.
bool applyAnswer(std::string_view spec, Answers& answers) {
  // For "item:3=1113" the part before the sign is "item:3" and the rest gives two bytes, stored
  // under item 3. Nothing after the sign, as in "start=", is refused by hexBytes, so a chosen
  // answer holds at least one byte.
  const std::size_t equals = spec.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view when = spec.substr(0, equals);
  const std::optional<std::string> bytes = hexBytes(spec.substr(equals + 1));
  if (!bytes) return false;
  if (when == "start") {
    answers.start = *bytes;
  } else if (when == "later") {
    // These add up in the order given, whereas a second "start" or a second answer for the same
    // item replaces the first.
    answers.later.push_back(*bytes);
  } else if (when.starts_with("item:")) {
    // 5 is the length of "item:". Item 0 is refused by positive, in keeping with items being
    // counted from 1.
    const auto item = positive(when.substr(5));
    if (!item) return false;
    answers.items[*item] = *bytes;
  } else {
    return false;
  }
  return true;
}

// Leaves the options unset, as ParsedOptions promises for anything but Run.
ParsedOptions refuse(std::string problem) {
  return {ArgumentsRequest::Refuse, std::nullopt, std::move(problem)};
}

// Read by both parseArguments and optionsHelp, so what is accepted and what the help shows stay
// together. The names must match those compared in apply: an entry without a branch there would be
// accepted and have no effect. The array size has to grow with a new entry.
constexpr std::array<OptionSpec, 12> kOptions = {{
    {"data", 0, "FILE", trLater("memory: a capture (.VEL) or the text format\n(default: the sample; - reads standard input)")},
    {"speed", 0, "N|max", trLater("line speed in baud (default 9600); max: the fastest pace\n"
                          "the PC's flow control holds (4000000 baud, 32-character\n"
                          "bursts; with --fault ignore-dc3 the line is flooded)")},
    {"log", 0, "FILE", trLater("log the conversation with times, directions and bytes,\n"
                       "written in place line by line")},
    {"save", 0, "FILE", trLater("keep what a restore received in FILE, complete or cut\nshort (replaced whole)")},
    {"keep-data", 0, {}, trLater("a restore does not replace the memory")},
    {"pause-every", 0, "N", trLater("restore: pause the PC (DC3 ... DC1) after every Nth item")},
    {"link", 0, "PATH", trLater("use a serial device instead (with --mode)")},
    {"mode", 0, "backup|restore", trLater("the session on the serial device of --link")},
    {"sessions", 0, "N", trLater("end after N sessions (default: any number on the\n"
                         "pseudo-terminal; 1 with --link, where a session ends with\n"
                         "its conversation: a backup with its last record, a restore\n"
                         "with the record that completes it)")},
    {"export", 0, "FILE", trLater("write the memory as a capture to FILE (- standard output)\nand exit")},
    {"fault", 0, "F", trLater("checksum:N stop:N error:N junk:N hangup:N ignore-dc3\n"
                      "(backup, N = record), wrong-answer:N stop-in-pause:N\n"
                      "no-answer:N (restore, N = item)")},
    {"answer", 0, "A", trLater("restore: start=HEX (instead of DC1), item:N=HEX (instead\n"
                       "of the answer to item N), later=HEX (a pause length after\n"
                       "the answer before it); each in one write, HEX as 111313")},
}};

// Applies one option of the table; a problem, or nothing.
std::optional<std::string> apply(const GivenOption& given, Options& options) {
  const std::string_view name = given.name;
  const std::string& value = given.value;
  if (name == "data") options.dataPath = value;
  else if (name == "log") options.logPath = value;
  else if (name == "save") options.savePath = value;
  else if (name == "link") options.linkPath = value;
  else if (name == "export") options.exportPath = value;
  else if (name == "keep-data") options.keepData = true;
  else if (name == "mode") {
    if (value == "backup") options.mode = SessionKind::Backup;
    else if (value == "restore") options.mode = SessionKind::Restore;
    else return trLocal("--mode takes backup or restore");
  } else if (name == "speed") {
    if (value == "max") {
      // An unset baud stands for max, so it must differ from the default of 9600. With --speed
      // given twice the later one counts, whichever form it has.
      options.baud.reset();
    } else {
      const auto baud = positive(value);
      // The upper limit is checked while the value is still 64 bits wide, so the cast to int below
      // cannot lose anything.
      if (!baud || *baud > kFastestBaud) return trLocal("--speed takes a baud rate or max");
      options.baud = static_cast<int>(*baud);
    }
  } else if (name == "pause-every") {
    const auto every = positive(value);
    if (!every) return trLocal("--pause-every takes a positive number");
    options.pauseEvery = *every;
  } else if (name == "sessions") {
    const auto sessions = positive(value);
    if (!sessions) return trLocal("--sessions takes a positive number");
    options.sessions = *sessions;
  } else if (name == "answer" && !applyAnswer(value, options.answers)) {
    return fill(trLocal("unknown answer '%1' (start=HEX, item:N=HEX or later=HEX)"), {shownText(value)});
  } else if (name == "fault" && !applyFault(value, options.faults)) {
    return fill(trLocal("unknown fault '%1'"), {shownText(value)});
  }
  // An understood --answer or --fault arrives here too: its condition does the storing and is
  // false on success, so only a refused value enters its branch.
  return std::nullopt;
}

}  // namespace

// Help, version and refusals from the shared parser are passed on before anything else is looked
// at, so the checks below concern only a request to run.
ParsedOptions parseOptions(std::span<const std::string> arguments) {
  const ParsedArguments parsed = parseArguments(arguments, kOptions, OperandOrder::StopAtFirst);
  if (parsed.request != ArgumentsRequest::Run) {
    return {parsed.request, std::nullopt, parsed.problem};
  }
  // Operands count as a command only when "--" was seen. Without it, a stray word such as "backup"
  // is refused instead of being run as a program.
  if (!parsed.endMarked && !parsed.operands.empty()) {
    return refuse(fill(trLocal("unexpected argument '%1' (a command follows --)"),
                       {shownText(parsed.operands.front())}));
  }
  if (parsed.endMarked && parsed.operands.empty()) return refuse(trLocal("no command after --"));
  // Starts from the defaults in the struct, so an option that is not given keeps its default.
  Options options;
  for (const GivenOption& given : parsed.options) {
    if (std::optional<std::string> problem = apply(given, options)) return refuse(*problem);
  }
  options.command = parsed.operands;
  // Checked after the loop so that --link and --mode may come in either order. Serving a device
  // reads the mode without testing it, and this check is what guarantees it is set. An empty
  // --link value counts as no link.
  if (!options.linkPath.empty() && !options.mode) return refuse(trLocal("--link needs --mode"));
  if (options.linkPath.empty() && options.mode) return refuse(trLocal("--mode goes with --link"));
  return {ArgumentsRequest::Run, std::move(options), {}};
}

// The option list comes from the table, but the exit statuses are written out by hand and must be
// kept in step with the constants the program returns.
std::string usageText() {
  return trLocal("usage: velna-organizer [options] [-- COMMAND [ARGS...]]\n") +
         trLocal("Plays a VELNA organizer on a pseudo-terminal. Without a command it prints the\n"
                 "device path for velna --device; with one it runs it with --device PATH added.\n") +
         "\n" + optionsHelp(kOptions) + "\n" +
         trLocal("FILE may be - (standard input for --data, standard output otherwise).\n") + "\n" +
         trLocal("Exit status: 0 the conversation went as the protocol says, 1 a protocol fault\n"
                 "of the PC, 2 bad arguments, 3 its own files failed (data, log, save, export,\n"
                 "standard output).\n"
                 "With a command: the command's status when it failed, 128+N when signal N\n"
                 "ended it, 127 when it cannot be found, 126 when it cannot be run; else the\n"
                 "organizer's own.\n");
}

}  // namespace velna::organizer
