// The stream console's ends on POSIX: two descriptors, the input waited on
// beside the stop requests' wake-up descriptor.
#pragma once

#include "base/console/console_stream_ends.h"
#include "base/lifetime/stop_requests.h"

namespace velna {

class PosixStreamEnds final : public StreamEnds {
 public:
  // `inFd` and `outFd` are not owned; `stops` wakes every wait and must
  // outlive this. SIGPIPE is ignored while this exists, so that a write to
  // an output that has gone is dropped.
  PosixStreamEnds(int inFd, int outFd, const StopRequests& stops);
  ~PosixStreamEnds() override;
  PosixStreamEnds(const PosixStreamEnds&) = delete;
  PosixStreamEnds& operator=(const PosixStreamEnds&) = delete;

  [[nodiscard]] Readiness await(bool blocking) override;
  [[nodiscard]] ReadResult read(char* buffer, std::size_t capacity) override;
  void write(std::string_view bytes) override;

 private:
  const int inFd_;
  const int outFd_;
  const StopRequests& stops_;
  void (*oldPipeHandler_)(int);
};

}  // namespace velna
