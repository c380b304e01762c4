// The sending half of the serial port over a device: at most 512
// characters in flight towards the line, counting what the driver holds;
// what the driver cannot take yet waits in the port's queue, oldest first.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "link/port_receiver.h"
#include "link/serial_device.h"

namespace velna {

// `device` and `receiver` (which hears of every write and of a device
// found gone) must outlive the sender.
class PortSender {
 public:
  PortSender(SerialDevice& device, PortReceiver& receiver) : device_(device), receiver_(receiver) {}
  PortSender(const PortSender&) = delete;
  PortSender& operator=(const PortSender&) = delete;

  // Queues what fits now without waiting: straight to the driver when
  // nothing is queued before it. Returns how many bytes were queued, or
  // none when the device is gone.
  [[nodiscard]] std::optional<std::size_t> offer(std::string_view bytes);
  // Hands the driver what it takes of the queue.
  void push();
  [[nodiscard]] bool queued() const { return !queue_.empty(); }
  // Forgets the queue, unsent.
  void discard() { queue_.clear(); }
  // Some byte went to the driver since the port opened.
  [[nodiscard]] bool sentAny() const { return sentAny_; }

 private:
  [[nodiscard]] std::size_t roomLeft();
  [[nodiscard]] std::size_t writeNow(std::string_view bytes);

  SerialDevice& device_;
  PortReceiver& receiver_;
  // Together with what the driver holds it stays within the transmit bound.
  std::string queue_;
  bool sentAny_ = false;
};

}  // namespace velna
