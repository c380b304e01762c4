// The two ends of the stream console: the input it reads and the output it
// writes when they are not both a terminal (a pipe, a file, a device).
#pragma once

#include <cstddef>
#include <string_view>

namespace velna {

// Abstract so that the stream console reads and writes the same bytes on
// every system. The real implementations are the POSIX descriptors
// (console_stream_posix.h) and the Windows handles
// (console_stream_windows.h).
class StreamEnds {
 public:
  virtual ~StreamEnds() = default;

  enum class Readiness {
    Input,    // the input has bytes, or its end, to read
    Stop,     // a stop request is pending
    Nothing,  // not blocking, and nothing has come
  };
  // Blocking: waits until the input has something or a stop request is
  // pending (which wakes the wait at once). Not blocking: never waits and
  // never gives Stop.
  [[nodiscard]] virtual Readiness await(bool blocking) = 0;

  struct ReadResult {
    std::size_t count;  // bytes read; 0 with !ended when nothing was there after all
    bool ended;         // the input's end, or an error reading it
  };
  // Reads at most `capacity` bytes of what the input has; waits only when
  // await has not said Input.
  [[nodiscard]] virtual ReadResult read(char* buffer, std::size_t capacity) = 0;

  // Writes all bytes as they are (no line-end translation). Output to a
  // pipe or device that has gone is dropped: the program goes on and ends
  // through its own paths.
  virtual void write(std::string_view bytes) = 0;
};

}  // namespace velna
