/*
 * Turns a program's option table and its arguments into a ParsedArguments, and builds the matching
 * help, version and refusal texts. Parsing wraps the caller's table in a Table, which adds the
 * help and version options and hands getopt_long the arrays it needs; each value getopt_long
 * returns is then mapped back to its spec. The first help or version request or problem ends the
 * parse at once with a result of its own. getopt's state is global, so each parse resets it and
 * two must not overlap.
 */
#include "base/argument_convention.h"

#include <getopt.h>

#include <algorithm>

#include "base/text/messages.h"
#include "base/text/shown_text.h"
#include "base/text/texts.h"

namespace velna {

namespace {

constexpr OptionSpec kHelpSpec{"help", 'h', {}, trLater("show this text")};
constexpr OptionSpec kVersionSpec{"version", 0, {}, trLater("show the version")};
// Values of long-only options lie beyond every character.
constexpr int kLongOnlyBase = 256;
// An option whose left part, with two blanks after it, is wider than this does not widen the help
// column for the others; optionsHelp gives it a line of its own.
constexpr std::size_t kWidestHelpColumn = 28;

// The table with the two options of every program, and getopt's view of it.
class Table {
 public:
  explicit Table(std::span<const OptionSpec> table) {
    specs_.assign(table.begin(), table.end());
    specs_.push_back(kHelpSpec);
    specs_.push_back(kVersionSpec);
    // longOptions_ keeps c_str() pointers into names_, so names_ must never reallocate: moving a
    // short string would move its characters and leave those pointers dangling.
    names_.reserve(specs_.size());
    for (std::size_t i = 0; i < specs_.size(); ++i) {
      const OptionSpec& spec = specs_[i];
      names_.emplace_back(spec.name);
      const int hasArg = spec.valueName.empty() ? no_argument
                         : spec.valueOptional   ? optional_argument
                                                : required_argument;
      longOptions_.push_back({names_.back().c_str(), hasArg, nullptr, valueOf(i)});
      if (spec.shortName != 0) {
        shortOptions_ += spec.shortName;
        // Only a required value gets the ':'. An optional value is thus accepted through the long
        // form alone, and characters after such a short letter are read as further short options.
        if (hasArg == required_argument) shortOptions_ += ':';
      }
    }
    // getopt_long finds the end of the array by this all-zero entry.
    longOptions_.push_back({nullptr, 0, nullptr, 0});
  }

  [[nodiscard]] const option* longOptions() const { return longOptions_.data(); }
  [[nodiscard]] const std::string& shortOptions() const { return shortOptions_; }

  // The spec getopt returned `value` for; null when none.
  [[nodiscard]] const OptionSpec* find(int value) const {
    for (std::size_t i = 0; i < specs_.size(); ++i) {
      if (valueOf(i) == value) return &specs_[i];
    }
    return nullptr;
  }

  // How many long names start with `prefix`.
  [[nodiscard]] std::size_t matches(std::string_view prefix) const {
    return static_cast<std::size_t>(std::count_if(
        specs_.begin(), specs_.end(),
        [&](const OptionSpec& spec) { return spec.name.starts_with(prefix); }));
  }

 private:
  // The number getopt_long returns for the option at `index`. With one caller option, --version
  // stands at index 2 and has no short name, so it gets 256 + 2 = 258. The cast keeps a short name
  // from turning negative where char is signed.
  [[nodiscard]] int valueOf(std::size_t index) const {
    const char shortName = specs_[index].shortName;
    return shortName != 0 ? static_cast<unsigned char>(shortName)
                          : kLongOnlyBase + static_cast<int>(index);
  }

  std::vector<OptionSpec> specs_;
  std::vector<std::string> names_;
  std::vector<option> longOptions_;
  std::string shortOptions_;
};

// The option as the user wrote it: "--device" or "-d".
std::string writtenName(const OptionSpec& spec, std::string_view argument) {
  if (argument.starts_with("--") || spec.shortName == 0) return "--" + std::string(spec.name);
  return std::string("-") + spec.shortName;
}

ParsedArguments refused(std::string problem) {
  ParsedArguments parsed;
  parsed.request = ArgumentsRequest::Refuse;
  parsed.problem = std::move(problem);
  return parsed;
}

// `argument` must start with "--". "--ver=3" is cut to "--ver", and the prefix "ver" is counted
// over the table: more than one match means ambiguous, otherwise unknown.
std::string unknownLongOption(const Table& table, std::string_view argument) {
  const std::string_view name = argument.substr(0, argument.find('='));
  const bool ambiguous = table.matches(name.substr(2)) > 1;
  return fill(ambiguous ? trLocal("ambiguous option '%1'") : trLocal("unknown option '%1'"),
              {shownText(name)});
}

std::string takesNoValue(const OptionSpec& spec) {
  return fill(trLocal("option '%1' takes no value"), {"--" + std::string(spec.name)});
}

// The six blanks are as wide as "  -d, ", so the long names line up whether or not there is a
// short one.
std::string leftColumn(const OptionSpec& spec) {
  std::string text = spec.shortName != 0 ? std::string("  -") + spec.shortName + ", " : "      ";
  text += "--" + std::string(spec.name);
  if (spec.valueOptional) {
    text += "[=" + std::string(spec.valueName) + "]";
  } else if (!spec.valueName.empty()) {
    text += " " + std::string(spec.valueName);
  }
  return text;
}

}  // namespace

bool ParsedArguments::has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(),
                     [&](const GivenOption& option) { return option.name == name; });
}

// Searches from the back, so a repeated option's latest value wins. An option given without a
// value yields an empty string, while nullopt means it was not given.
std::optional<std::string> ParsedArguments::last(std::string_view name) const {
  const auto found = std::find_if(options.rbegin(), options.rend(),
                                  [&](const GivenOption& option) { return option.name == name; });
  if (found == options.rend()) return std::nullopt;
  return found->value;
}

ParsedArguments parseArguments(std::span<const std::string> arguments,
                               std::span<const OptionSpec> options, OperandOrder order) {
  const Table table(options);
  // A leading '-' hands operands back in order, '+' stops at the first one;
  // ':' reports a missing value apart from an unknown option.
  const std::string shortOptions =
      std::string(order == OperandOrder::Anywhere ? "-:" : "+:") + table.shortOptions();

  // getopt_long takes writable char pointers and skips argv[0], hence the copies and the
  // placeholder in front. The pointers are collected only once storage is full, as they must stay
  // valid throughout the parse.
  std::vector<std::string> storage;
  storage.reserve(arguments.size() + 1);
  storage.emplace_back("program");
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  ParsedArguments parsed;
  optind = 0;  // glibc: start afresh, whatever an earlier parse left
  // Keeps getopt from printing its own messages; problems go back to the caller in `problem`.
  opterr = 0;
  int resumeAt = 1;  // where the argument after the last one taken starts
  for (;;) {
    const int value = getopt_long(argc, argv.data(), shortOptions.c_str(), table.longOptions(),
                                  nullptr);
    if (value == -1) break;
    // Inside a first argument that bundles short options optind may still be 1, so the maximum
    // keeps this from naming the placeholder argv[0].
    const std::string_view lastTaken = argv[std::max(optind - 1, 1)];
    resumeAt = optind;
    if (value == 1 && isSystemHelpArgument(optarg)) {
      parsed.request = ArgumentsRequest::Help;
      return parsed;
    }
    if (value == 1) {
      parsed.operands.emplace_back(optarg);
      continue;
    }
    // For ':' and '?' getopt puts the offending option's value in optopt; it is 0 for an unknown
    // or ambiguous long option, which finds no spec.
    const OptionSpec* spec = table.find(value == ':' || value == '?' ? optopt : value);
    // A value given to an option that takes none: '?' from glibc's
    // getopt_long, ':' from the one MinGW brings.
    const bool valueRefused = spec != nullptr && spec->valueName.empty();
    if (value == ':' && !valueRefused) {
      return refused(fill(trLocal("option '%1' needs a value"), {writtenName(*spec, lastTaken)}));
    }
    if (value == ':') return refused(takesNoValue(*spec));
    if (value == '?') {
      if (optopt == 0) return refused(unknownLongOption(table, lastTaken));
      if (spec == nullptr) {
        return refused(fill(trLocal("unknown option '%1'"),
                            {"-" + shownText(std::string(1, static_cast<char>(optopt)))}));
      }
      return refused(takesNoValue(*spec));
    }
    if (spec->name == kHelpSpec.name) {
      parsed.request = ArgumentsRequest::Help;
      return parsed;
    }
    if (spec->name == kVersionSpec.name) {
      parsed.request = ArgumentsRequest::Version;
      return parsed;
    }
    // The stored name views the text of the caller's table, not the local Table, so it stays
    // usable after this function returns as long as that text does.
    parsed.options.push_back({spec->name, optarg != nullptr ? optarg : ""});
  }
  // getopt steps over a "--" that ends the options. For "-d x -- f", resumeAt is 3 after the value
  // x and optind ends at 4, so the mark is seen. A "--" taken as an option's value has already
  // moved resumeAt past itself and does not count.
  parsed.endMarked = optind == resumeAt + 1 && std::string_view(argv[resumeAt]) == "--";
  // The first operand, where the options stopped at it, may still ask for
  // the help.
  if (!parsed.endMarked && optind < argc && isSystemHelpArgument(argv[optind])) {
    // Drops the options gathered so far, so a help request carries nothing else.
    parsed = {};
    parsed.request = ArgumentsRequest::Help;
    return parsed;
  }
  // With StopAtFirst this takes the first operand and all that follows, options included; with
  // Anywhere only what follows a "--" is left here.
  for (int i = optind; i < argc; ++i) parsed.operands.emplace_back(argv[i]);
  return parsed;
}

std::string optionsHelp(std::span<const OptionSpec> options) {
  std::vector<OptionSpec> all(options.begin(), options.end());
  all.push_back(kHelpSpec);
  all.push_back(kVersionSpec);
  // "  -d, --device PATH" is 19 characters, so with its two blanks it asks for column 21; --help
  // and --version alone need 17.
  std::size_t column = 0;
  for (const OptionSpec& spec : all) {
    const std::size_t width = leftColumn(spec).size() + 2;
    if (width <= kWidestHelpColumn) column = std::max(column, width);
  }
  std::string text;
  for (const OptionSpec& spec : all) {
    std::string line = leftColumn(spec);
    // The left part is too wide for the column, so it ends its line here and the help text starts
    // on the next one, padded from empty.
    if (line.size() + 2 > column) {
      text += line + "\n";
      line.clear();
    }
    const std::string translated = trLocal(spec.help);
    std::string_view help = translated;
    for (;;) {
      // Pads the left part on the first pass and an empty string on later ones, which indents
      // continued help lines to the same column.
      line.resize(column, ' ');
      const std::size_t end = help.find('\n');
      text += line + std::string(help.substr(0, end)) + "\n";
      if (end == std::string_view::npos) break;
      help.remove_prefix(end + 1);
      line.clear();
    }
  }
  return text;
}

std::string versionLine(std::string_view program) {
  return std::string(program) + " " + std::string(texts::kVersion) + "\n";
}

// Only the hint is translated here; `problem` is shown as given, already in the user's language
// when it comes from parseArguments.
std::string refusalText(std::string_view program, std::string_view problem) {
  const std::string name(program);
  return name + ": " + std::string(problem) + "\n" +
         fill(trLocal("Try '%1 --help' for more information."), {name}) + "\n";
}

}  // namespace velna
