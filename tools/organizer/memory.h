// The organizer's memory: the record stream it sends in a backup.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/files/file_system.h"

namespace velna::organizer {

// The sample data (examples/sample.txt), built into the program.
extern const std::string_view kSampleText;

struct LoadedMemory {
  std::optional<std::string> bytes;  // unset on failure
  // Where it failed, as a message shows it in brackets: "opening FILE:
  // reason", "reading FILE:3: reason".
  std::string problem;
};

// The memory `path` holds, read through `files`. A capture (a name ending
// in .VEL, any case, or standard input "-" whose first byte is ':') is taken
// byte for byte; anything else is the text format, encoded line by line (a
// line longer than tools::kLongestLine is refused by its number, without
// being read whole). An empty path gives the sample. A directory, a missing
// or unreadable file fails.
[[nodiscard]] LoadedMemory loadMemory(FileSystem& files, const std::string& path);

}  // namespace velna::organizer
