// The backup's receive loop over a stream held by a feed, as a stored
// capture is decoded: the runs of held characters end wherever the test
// chooses, so that their decoding can be compared with the same stream
// arriving on a port one read at a time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "backup/receive_context.h"
#include "base/lifetime/stop_requests.h"

namespace velna::testing {

// What the loop ended with once the stream ran out, or a stop or a failure
// ended it; the loop runs again after each outcome, with the same state.
struct HeldDecoding {
  std::vector<TransferOutcome> outcomes;
  std::string listing;
  std::string screen;
  std::size_t taken = 0;    // characters read
  bool ended = false;       // a stop or a failure ended the loop
};

// Decodes `stream` held `chunk` more characters at a time (chunk >= 1),
// into a listing that gathers `gather` bytes before it writes them (0: none,
// every character goes out as it is written; a few: the text of a field
// read at once goes out in parts). `stops` only has to outlive the call.
[[nodiscard]] HeldDecoding decodeHeld(const std::string& stream, std::size_t chunk,
                                      std::size_t gather, StopRequests& stops);

}  // namespace velna::testing
