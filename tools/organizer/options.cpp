#include "options.h"

#include <charconv>

namespace velna::organizer {

namespace {

std::optional<std::uint64_t> positive(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

// "NAME:N" or "NAME": true when understood.
bool applyFault(std::string_view spec, Faults& faults) {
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
      faults.*entry.field = number;
      return true;
    }
  }
  return false;
}

ParsedOptions refuse(std::string problem) { return {std::nullopt, false, std::move(problem)}; }

}  // namespace

ParsedOptions parseOptions(std::span<const std::string_view> arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--") {
      for (++i; i < arguments.size(); ++i) options.command.emplace_back(arguments[i]);
      if (options.command.empty()) return refuse("no command after --");
      break;
    }
    if (argument == "--help" || argument == "-h") return {std::nullopt, true, {}};
    const bool takesValue = argument == "--data" || argument == "--log" || argument == "--save" ||
                            argument == "--link" || argument == "--mode" || argument == "--speed" ||
                            argument == "--pause-every" || argument == "--fault" ||
                            argument == "--export";
    if (!takesValue) {
      if (argument == "--keep-data") {
        options.keepData = true;
        continue;
      }
      return refuse("unknown argument '" + std::string(argument) + "'");
    }
    if (i + 1 >= arguments.size()) return refuse(std::string(argument) + " needs a value");
    const std::string_view value = arguments[++i];
    if (argument == "--data") options.dataPath = value;
    else if (argument == "--log") options.logPath = value;
    else if (argument == "--save") options.savePath = value;
    else if (argument == "--link") options.linkPath = value;
    else if (argument == "--export") options.exportPath = value;
    else if (argument == "--mode") {
      if (value == "backup") options.mode = SessionKind::Backup;
      else if (value == "restore") options.mode = SessionKind::Restore;
      else return refuse("--mode takes backup or restore");
    } else if (argument == "--speed") {
      if (value == "max") {
        options.baud.reset();
      } else {
        const auto baud = positive(value);
        if (!baud || *baud > kFastestBaud) return refuse("--speed takes a baud rate or max");
        options.baud = static_cast<int>(*baud);
      }
    } else if (argument == "--pause-every") {
      const auto every = positive(value);
      if (!every) return refuse("--pause-every takes a positive number");
      options.pauseEvery = *every;
    } else if (!applyFault(value, options.faults)) {
      return refuse("unknown fault '" + std::string(value) + "'");
    }
  }
  if (!options.linkPath.empty() && !options.mode) return refuse("--link needs --mode");
  if (options.linkPath.empty() && options.mode) return refuse("--mode goes with --link");
  return {std::move(options), false, {}};
}

std::string_view usageText() {
  return "usage: velna-organizer [options] [-- COMMAND [ARGS...]]\n"
         "Plays a VELNA organizer on a pseudo-terminal. Without a command it prints the\n"
         "device path for velna --device; with one it runs it with --device PATH added.\n"
         "  --data FILE         memory: a capture (.VEL) or the text format (default: sample)\n"
         "  --speed N|max       line speed in baud (default 9600); max: the fastest pace\n"
         "                      the PC's flow control holds (4000000 baud, 32-character\n"
         "                      bursts; with --fault ignore-dc3 the line is flooded)\n"
         "  --log FILE          log the conversation with times, directions and bytes\n"
         "  --save FILE         keep what a restore received in FILE\n"
         "  --keep-data         a restore does not replace the memory\n"
         "  --pause-every N     restore: pause the PC (DC3 ... DC1) after every Nth item\n"
         "  --link PATH --mode backup|restore   use a serial device instead\n"
         "  --export FILE       write the memory as a capture to FILE and exit\n"
         "  --fault F           checksum:N stop:N error:N junk:N hangup:N ignore-dc3\n"
         "                      (backup, N = record), wrong-answer:N stop-in-pause:N\n"
         "                      no-answer:N (restore, N = item)\n"
         "Exit status: 0 conversation as the protocol says, 1 a protocol fault of the PC,\n"
         "2 bad arguments.\n";
}

}  // namespace velna::organizer
