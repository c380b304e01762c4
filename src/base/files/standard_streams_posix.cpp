/*
 * Wraps descriptors 0 and 1 as files that leave them open, and asks isatty about 1 and 2.
 */
#include "base/files/standard_streams.h"

#include <unistd.h>

#include "base/files/file_system_posix.h"

namespace velna {

std::unique_ptr<OutputFile> standardOutputFile(const StopRequests* stops) {
  return outputFileOn(STDOUT_FILENO, DescriptorEnd::KeepOpen, stops);
}

std::unique_ptr<InputFile> standardInputFile(const StopRequests* stops) {
  return inputFileOn(STDIN_FILENO, false, stops);
}

// isatty gives 0 for a file, a pipe or a closed descriptor alike.
bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace velna
