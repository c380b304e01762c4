#include "base/lifetime/program_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velna {

void openMissingStandardStreams(MissingOutput output) {
  const int outputFlags = output == MissingOutput::Discard ? O_WRONLY : O_RDONLY;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself: those below it are open.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : outputFlags);
    if (opened != fd && opened >= 0) ::close(opened);
  }
}

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace velna
