// Pipes for the stream console's tests: what a test types goes into the
// console's input, what the console writes comes out of its output.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/console/console_stream_ends.h"
#include "base/lifetime/stop_requests.h"

namespace velna::testing {

class ConsolePipes {
 public:
  // Throws std::runtime_error when the system gives no pipe.
  ConsolePipes();
  ~ConsolePipes();
  ConsolePipes(const ConsolePipes&) = delete;
  ConsolePipes& operator=(const ConsolePipes&) = delete;

  // The system's stream ends over the console's side of the two pipes;
  // they must go before the pipes do.
  [[nodiscard]] std::unique_ptr<StreamEnds> ends(const StopRequests& stops);
  // Writes all of `bytes` into the input; false when it could not.
  [[nodiscard]] bool type(std::string_view bytes);
  // Closes the input's writing end: the console then reads the input's end.
  void endInput();
  // Everything written to the output and not yet taken; never waits.
  [[nodiscard]] std::string shown();

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

}  // namespace velna::testing
