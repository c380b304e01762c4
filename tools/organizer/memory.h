// The organizer's memory: the record stream it sends in a backup.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velna::organizer {

// The sample data (examples/sample.txt), built into the program.
extern const std::string_view kSampleText;

struct LoadedMemory {
  std::optional<std::string> bytes;  // unset on failure
  std::string problem;               // "FILE:LINE: reason" and the like
};

// A capture (a name ending in .VEL, any case) is taken byte for byte; any
// other file is the text format, encoded. An empty path gives the sample.
[[nodiscard]] LoadedMemory loadMemory(const std::string& path);
// Encodes text in the text format; `name` prefixes a problem.
[[nodiscard]] LoadedMemory encodeText(std::string_view text, const std::string& name);

}  // namespace velna::organizer
