/*
 * Refills the reader from a port, capturing new characters before the reader can see them.
 */
#include "backup/port_feed.h"

#include <string>
#include <utility>

namespace velna {

CharacterFeed::Refill PortFeed::refill(std::size_t count) {
  // Asks only for the shortfall: count 6 with 2 held reads 4.
  PortRead read = port_.readChars(static_cast<int>(count - held().size()));
  if (read.failure) return Refill::failed(std::move(*read.failure));
  const std::string& more = read.chars;
  capture_.append(more);
  if (const std::optional<FileIoFailure>& failure = capture_.failure()) {
    return Refill::failed(*failure);
  }
  held_ = std::string(held()) + more;
  hold(held_);
  return Refill::filled();
}

}  // namespace velna
