/*
 * Counts a text as shown only when both the append and the close succeed, and otherwise names the
 * first failure on standard error.
 */
#include "base/files/standard_streams.h"

#include <cstdio>
#include <optional>
#include <string>

namespace velna {

bool showOnStandardOutput(std::string_view program, std::string_view text,
                          std::string_view what) {
  const std::unique_ptr<OutputFile> out = standardOutputFile();
  std::optional<FileFailure> failure = out->append(text);
  // Closes even after a failed append, whose failure is kept; buffered bytes may meet a full disk
  // only here.
  if (const std::optional<FileFailure> closing = out->close(); !failure) failure = closing;
  if (!failure) return true;
  const std::string report = std::string(program) + ": cannot show the " + std::string(what) +
                             " (writing standard output: " + failure->reason + ")\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  return false;
}

}  // namespace velna
