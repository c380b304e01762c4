// The console's descriptor edge: waiting for input beside the stop
// requests' wake-up descriptor, reading and writing. The only place of the
// consoles that looks at errno.
#pragma once

#include <cstddef>
#include <string_view>

namespace velna::console_io {

enum class Readiness {
  Input,        // `fd` has bytes, or its end or an error, to read
  Stop,         // the wake-up descriptor is readable: a stop request
  TimedOut,     // nothing within the time
  Interrupted,  // a signal arrived; wait again
};

// Waits until `fd` or `wakeFd` is readable; `wakeFd` < 0 waits on `fd`
// alone; `timeoutMs` < 0 waits without a limit, 0 does not wait.
[[nodiscard]] Readiness awaitInput(int fd, int wakeFd, int timeoutMs);

struct ReadResult {
  std::size_t count;  // bytes read; 0 with !ended when interrupted
  bool ended;         // end of input, hang-up or a read error
};
[[nodiscard]] ReadResult readSome(int fd, char* buffer, std::size_t capacity);

// Writes all bytes, retrying interrupted writes. Output to a device that is
// gone is dropped: the program goes on and ends through its own paths.
void writeAll(int fd, std::string_view bytes);

}  // namespace velna::console_io
