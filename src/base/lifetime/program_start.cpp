#include "base/lifetime/program_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velna {

namespace {
constexpr std::string_view kMissingConverter =
    ": cannot convert text: iconv has no CP932 (Shift-JIS) converter; it is one of "
    "glibc's gconv modules, provided on Debian by the package libc6\n";
}  // namespace

void openMissingStandardStreams(MissingOutput output) {
  const int outputFlags = output == MissingOutput::Discard ? O_WRONLY : O_RDONLY;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself: those below it are open.
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : outputFlags);
    if (opened != fd && opened >= 0) ::close(opened);
  }
}

std::optional<std::string> missingConverterLine(std::string_view program,
                                                const TextCodec& codec) {
  if (codec.available()) return std::nullopt;
  return std::string(program) + std::string(kMissingConverter);
}

}  // namespace velna
