#include "app/command_options.h"

#include <getopt.h>

#include <charconv>
#include <limits>
#include <vector>

namespace velna {

namespace {

enum Option { kDevice = 'd', kHelp = 'h', kForce = 256, kQuiet, kProgress, kTimeout };

ParsedCommand refuse(std::string problem) {
  ParsedCommand refused;
  refused.action = ParsedCommand::Action::Refuse;
  refused.problem = "velna: " + std::move(problem);
  return refused;
}

std::optional<Subcommand> subcommandOf(std::string_view word) {
  if (word == "backup") return Subcommand::Backup;
  if (word == "restore") return Subcommand::Restore;
  if (word == "devices") return Subcommand::Devices;
  return std::nullopt;
}

std::optional<std::chrono::seconds> secondsOf(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  constexpr long kLongest = std::numeric_limits<int>::max() / 1000;  // fits a poll timeout
  if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > kLongest) {
    return std::nullopt;
  }
  return std::chrono::seconds{value};
}

}  // namespace

bool isSubcommand(std::string_view first) { return subcommandOf(first).has_value(); }

ParsedCommand parseCommand(std::span<const std::string_view> arguments,
                           std::string_view defaultDevice) {
  ParsedCommand parsed;
  CommandOptions& options = parsed.options;
  options.serialDevice = defaultDevice;
  if (arguments.empty() || !isSubcommand(arguments.front())) return refuse("no subcommand");
  options.subcommand = *subcommandOf(arguments.front());

  std::vector<std::string> storage(arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  static const option kLong[] = {
      {"device", required_argument, nullptr, kDevice}, {"help", no_argument, nullptr, kHelp},
      {"force", no_argument, nullptr, kForce},         {"quiet", no_argument, nullptr, kQuiet},
      {"progress", no_argument, nullptr, kProgress},   {"timeout", required_argument, nullptr, kTimeout},
      {nullptr, 0, nullptr, 0},
  };
  const int argc = static_cast<int>(storage.size());
  optind = 0;  // a fresh scan, also when called again
  opterr = 0;
  for (;;) {
    const int option = ::getopt_long(argc, argv.data(), "+:d:h", kLong, nullptr);
    if (option == -1) {
      if (optind < argc) {
        // An operand: take it and go on with the options after it.
        if (!options.name.empty() || options.subcommand == Subcommand::Devices) {
          return refuse(std::string("unexpected argument ") + argv[optind]);
        }
        options.name = argv[optind];
        ++optind;
        if (optind < argc) continue;
      }
      break;
    }
    const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    switch (option) {
      case kDevice: options.serialDevice = optarg; break;
      case kHelp: parsed.action = ParsedCommand::Action::ShowHelp; return parsed;
      case kForce:
        if (options.subcommand != Subcommand::Restore) return refuse("--force is for restore only");
        options.force = true;
        break;
      case kQuiet: options.progress = ProgressChoice::Off; break;
      case kProgress: options.progress = ProgressChoice::On; break;
      case kTimeout: {
        const std::optional<std::chrono::seconds> seconds = secondsOf(optarg);
        if (!seconds) return refuse(std::string("--timeout needs a number of seconds, not ") + optarg);
        options.timeout = seconds->count() == 0 ? std::nullopt : seconds;
        break;
      }
      case ':': return refuse("option " + given + " needs a value");
      default: return refuse("unknown option " + given);
    }
  }
  if (options.subcommand != Subcommand::Devices && options.name.empty()) {
    return refuse("the " + storage.front() + " needs a NAME");
  }
  return parsed;
}

std::string_view commandUsageText() {
  return "usage: velna backup NAME [-d DEVICE] [--quiet|--progress] [--timeout SECONDS]\n"
         "       velna restore NAME [-d DEVICE] [--force] [--quiet|--progress] [--timeout SECONDS]\n"
         "       velna devices\n"
         "Without a subcommand velna is the menu program (velna --help).\n"
         "\n"
         "  backup NAME      one backup from the organizer into NAME.VEL and NAME.MON\n"
         "  restore NAME     check NAME.VEL, then send it to the organizer\n"
         "  devices          list this machine's serial devices\n"
         "\n"
         "  -d, --device PATH  serial device of the organizer (default /dev/ttyS0)\n"
         "      --force        restore a capture that the check finds damaged\n"
         "      --quiet        no progress line\n"
         "      --progress     a progress line even when standard error is no terminal\n"
         "      --timeout S    give up when the organizer is silent for S seconds\n"
         "                     (default 120; 0 waits for ever)\n"
         "  -h, --help         show this text\n"
         "\n"
         "Exit status: 0 completed; 1 ended without completing (an error outcome, the\n"
         "organizer's stop, a wrong answer, a timeout); 2 bad usage; 3 a device or file\n"
         "failure; 4 a capture refused by the check; 128+N after the signal N (SIGINT,\n"
         "SIGTERM, SIGHUP).\n";
}

}  // namespace velna
