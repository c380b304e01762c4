/*
 * Implements the stream ends on two descriptors through console_io, with SIGPIPE ignored from
 * construction to destruction.
 */
#include "base/console/console_stream_posix.h"

#include <csignal>

#include "base/console/console_io_posix.h"

namespace velna {

PosixStreamEnds::PosixStreamEnds(int inFd, int outFd, const StopRequests& stops)
    : inFd_(inFd), outFd_(outFd), stops_(stops), oldPipeHandler_(std::signal(SIGPIPE, SIG_IGN)) {}

// The signal's handling belongs to the whole process, so objects whose lives overlap must go in
// reverse order to bring the first handler back.
PosixStreamEnds::~PosixStreamEnds() { std::signal(SIGPIPE, oldPipeHandler_); }

StreamEnds::Readiness PosixStreamEnds::await(bool blocking) {
  for (;;) {
    // Without blocking, the timeout is 0 and no wake-up descriptor is passed.
    const console_io::Readiness ready =
        console_io::awaitInput(inFd_, blocking ? stops_.wakeFd() : -1, blocking ? -1 : 0);
    switch (ready) {
      case console_io::Readiness::Input: return Readiness::Input;
      case console_io::Readiness::Stop: return Readiness::Stop;
      case console_io::Readiness::TimedOut: return Readiness::Nothing;
      case console_io::Readiness::Interrupted:
        if (!blocking) return Readiness::Nothing;
        // Leaves only the switch, so an interrupted blocking wait starts again.
        break;
    }
  }
}

StreamEnds::ReadResult PosixStreamEnds::read(char* buffer, std::size_t capacity) {
  const console_io::ReadResult read = console_io::readSome(inFd_, buffer, capacity);
  return {read.count, read.ended};
}

void PosixStreamEnds::write(std::string_view bytes) { console_io::writeAll(outFd_, bytes); }

}  // namespace velna
