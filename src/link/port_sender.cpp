/*
 * Sends by way of a queue: offer first pushes what already waits and writes new bytes directly
 * only if that emptied the queue, so bytes keep their order.
 */
#include "link/port_sender.h"

#include <algorithm>

#include "link/wire.h"

namespace velna {

namespace {

constexpr std::size_t kTransmitLimit = wire::kTransmitBufferSize;

}  // namespace

std::optional<std::size_t> PortSender::offer(std::string_view bytes) {
  if (receiver_.gone()) return std::nullopt;
  push();
  const std::size_t take = std::min(roomLeft(), bytes.size());
  const std::size_t direct = queue_.empty() ? writeNow(bytes.substr(0, take)) : 0;
  if (receiver_.gone()) return std::nullopt;
  // What a short or refused write left over waits here for the next push.
  queue_.append(bytes.substr(direct, take - direct));
  return take;
}

std::size_t PortSender::roomLeft() {
  // With 100 characters queued and 400 held by the driver, 12 more fit; a driver that does not
  // tell counts as holding none.
  const std::size_t held = static_cast<std::size_t>(std::max(0, device_.outputQueued().value_or(0)));
  const std::size_t used = queue_.size() + held;
  return used < kTransmitLimit ? kTransmitLimit - used : 0;
}

std::size_t PortSender::writeNow(std::string_view bytes) {
  if (bytes.empty() || receiver_.gone()) return 0;
  receiver_.noteSending();
  const IoResult result = device_.write(bytes.data(), bytes.size());
  if (result.status == IoStatus::Gone) {
    receiver_.noteGone();
    return 0;
  }
  if (result.status == IoStatus::WouldBlock) return 0;
  sentAny_ = true;
  return result.count;
}

void PortSender::push() {
  if (queue_.empty()) return;
  queue_.erase(0, writeNow(queue_));
}

}  // namespace velna
