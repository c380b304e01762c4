// A stream handed to a RecordReader the way a stored capture is: the feed
// holds characters taken from the source before they are read, here `chunk`
// more at each refill (or as many more as the read needs), so that a test
// chooses where the held runs end.
#pragma once

#include <cstddef>
#include <string>

#include "backup/character_feed.h"

namespace velna::testing {

class ChunkedFeed final : public CharacterFeed {
 public:
  // REQUIRES: chunk >= 1.
  ChunkedFeed(std::string stream, std::size_t chunk);

  // Characters read so far.
  [[nodiscard]] std::size_t taken() const { return handEnd_ - held().size(); }

 private:
  // Ended when the stream has fewer than `count` left.
  [[nodiscard]] Refill refill(std::size_t count) override;

  const std::string stream_;
  const std::size_t chunk_;
  std::size_t handEnd_ = 0;  // the end of what was put at hand
};

}  // namespace velna::testing
