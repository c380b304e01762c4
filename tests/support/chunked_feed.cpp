/*
 * Hands an in-memory string to the reader in runs whose ends the chunk size sets.
 */
#include "support/chunked_feed.h"

#include <algorithm>
#include <utility>

namespace velna::testing {

ChunkedFeed::ChunkedFeed(std::string stream, std::size_t chunk)
    : stream_(std::move(stream)), chunk_(chunk) {}

CharacterFeed::Refill ChunkedFeed::refill(std::size_t count) {
  const std::size_t start = taken();
  if (stream_.size() - start < count) return Refill::ended();
  // With chunk 4, a first refill for 6 ends at 6; one for 1 then ends at 10.
  handEnd_ = std::min(stream_.size(), std::max(start + count, handEnd_ + chunk_));
  hold(std::string_view(stream_).substr(start, handEnd_ - start));
  return Refill::filled();
}

}  // namespace velna::testing
