/*
 * Joins a test to the console's stream ends by two close-on-exec pipes: the ends get one side of
 * each, and the test works the opposite sides.
 */
#include "support/console_pipes.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "base/console/console_stream_posix.h"

namespace velna::testing {

struct ConsolePipes::Handles {
  int input[2] = {-1, -1};   // [0] the console reads, [1] the test types
  int output[2] = {-1, -1};  // [0] the test reads, [1] the console writes
};

ConsolePipes::ConsolePipes() : handles_(std::make_unique<Handles>()) {
  if (::pipe2(handles_->input, O_CLOEXEC) != 0 || ::pipe2(handles_->output, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  ::fcntl(handles_->output[0], F_SETFL, O_NONBLOCK);
}

ConsolePipes::~ConsolePipes() {
  for (const int fd : {handles_->input[0], handles_->input[1], handles_->output[0], handles_->output[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::unique_ptr<StreamEnds> ConsolePipes::ends(const StopRequests& stops) {
  return std::make_unique<PosixStreamEnds>(handles_->input[0], handles_->output[1], stops);
}

bool ConsolePipes::type(std::string_view bytes) {
  // A single write: a partial one counts as failure, though its bytes are already in the pipe.
  return ::write(handles_->input[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void ConsolePipes::endInput() {
  if (handles_->input[1] >= 0) ::close(handles_->input[1]);
  // The -1 keeps the destructor, or a second endInput, from closing this descriptor again.
  handles_->input[1] = -1;
}

std::string ConsolePipes::shown() {
  std::string all;
  char buffer[4096];
  ssize_t n;
  // This side is non-blocking, so an empty pipe gives -1 and ends the loop instead of waiting.
  while ((n = ::read(handles_->output[0], buffer, sizeof buffer)) > 0) {
    all.append(buffer, static_cast<std::size_t>(n));
  }
  return all;
}

}  // namespace velna::testing
