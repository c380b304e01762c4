#include "base/files/standard_streams.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "base/files/file_system_posix.h"

namespace velna {

std::unique_ptr<OutputFile> standardOutputFile(const StopRequests* stops) {
  return outputFileOn(STDOUT_FILENO, DescriptorEnd::KeepOpen, stops);
}

std::unique_ptr<InputFile> standardInputFile(const StopRequests* stops) {
  return inputFileOn(STDIN_FILENO, false, stops);
}

bool showOnStandardOutput(std::string_view program, std::string_view text,
                          std::string_view what) {
  const std::unique_ptr<OutputFile> out = standardOutputFile();
  std::optional<FileFailure> failure = out->append(text);
  if (const std::optional<FileFailure> closing = out->close(); !failure) failure = closing;
  if (!failure) return true;
  const std::string report = std::string(program) + ": cannot show the " + std::string(what) +
                             " (writing standard output: " + failure->reason + ")\n";
  std::fwrite(report.data(), 1, report.size(), stderr);
  return false;
}

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace velna
