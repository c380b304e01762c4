// The command line of velna-organizer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "line.h"
#include "base/argument_convention.h"

namespace velna::organizer {

// Faults on demand. Records and items are counted from 1 in every session.
struct Faults {
  std::optional<std::uint64_t> badChecksumRecord;  // backup: wrong checksum token
  std::optional<std::uint64_t> stopBeforeRecord;   // backup: "!" instead of record N
  std::optional<std::uint64_t> errorBeforeRecord;  // backup: '"' instead of record N
  std::optional<std::uint64_t> junkBeforeRecord;   // backup: junk, then record N
  std::optional<std::uint64_t> hangUpAtRecord;     // backup: the line drops before record N
  bool ignoreDc3 = false;                          // backup: DC3 does not pause
  std::optional<std::uint64_t> wrongAnswerItem;    // restore: "?" instead of "#"
  std::optional<std::uint64_t> stopInPauseItem;    // restore: DC3, then "!"
  std::optional<std::uint64_t> noAnswerItem;       // restore: no answer at all
};

// A restore's answers chosen by the test, each sent in one write, so that
// several characters reach the PC together as a USB adapter delivers them.
struct Answers {
  std::optional<std::string> start;         // instead of DC1 to the start line
  std::map<std::uint64_t, std::string> items;  // instead of the answer to item N
  // Sent one after another, each a pause length after the answer before it
  // (a chosen one, or the DC3 of a pause).
  std::vector<std::string> later;
  [[nodiscard]] bool any() const { return start || !items.empty() || !later.empty(); }
};

// The pace of --speed max, and the highest baud rate --speed takes.
inline constexpr int kFastestBaud = 4'000'000;

struct Options {
  std::string dataPath;    // empty: the sample data
  std::string logPath;     // empty: no log
  std::string savePath;    // empty: received data is not saved
  std::string linkPath;    // empty: a pseudo-terminal pair
  std::string exportPath;  // set: write the memory there and exit
  std::optional<SessionKind> mode;  // required with --link
  std::optional<int> baud = 9600;   // nullopt: --speed max
  std::uint64_t pauseEvery = 0;     // restore: DC3 ... DC1 after every Nth item
  std::optional<std::uint64_t> sessions;  // end after this many; unset: a pty
                                          // serves any number, a link one
  bool keepData = false;            // a restore does not replace the memory
  std::vector<std::string> command;  // after "--"
  Faults faults;
  Answers answers;
};

inline constexpr std::string_view kProgramName = "velna-organizer";

struct ParsedOptions {
  ArgumentsRequest request = ArgumentsRequest::Run;
  std::optional<Options> options;  // set for Run only
  std::string problem;             // set for Refuse only, one line
};

// The shared convention (base/argument_convention.h); the options end at "--",
// and everything after it is the command. An operand before "--" is
// refused.
[[nodiscard]] ParsedOptions parseOptions(std::span<const std::string> arguments);
// The help text, the exit statuses included, ending with a line end.
[[nodiscard]] std::string usageText();

}  // namespace velna::organizer
