/*
 * Wraps standard output and standard input as the program's own file objects, the output with
 * KeepOpen for its descriptor's end.
 */
#include "shell/standard_streams.h"

#include <unistd.h>

#include "shell/file_system_posix.h"

namespace velna {

std::unique_ptr<OutputFile> standardOutputFile() {
  return outputFileOn(STDOUT_FILENO, DescriptorEnd::KeepOpen);
}

std::unique_ptr<InputFile> standardInputFile() { return inputFileOn(STDIN_FILENO, false); }

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace velna
