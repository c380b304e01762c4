// A serial port seen through a meter: every call goes to the real port, and
// the meter counts what passes for the command mode's progress and closing
// line. A backup counts the characters received after the two start
// characters and the items acknowledged ("#" CR sent); a restore the
// characters of the capture sent (what goes out after the organizer first
// answered) and the items whose end went out, as the restore names them
// when it waits for their answers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/progress_line.h"
#include "link/serial_port.h"

namespace velna {

class MeteredPort final : public SerialPort {
 public:
  using Observer = std::function<void(const TransferCounts&)>;
  // `port` must outlive the meter; `observer` hears of every change.
  MeteredPort(SerialPort& port, Observer observer);

  [[nodiscard]] PortStatus open(SerialConfig config) override;
  [[nodiscard]] PortRead readChars(int count) override;
  [[nodiscard]] PortStatus write(std::string_view bytes) override;
  [[nodiscard]] PortRun writeRun(std::string_view run, int waiting) override;
  [[nodiscard]] int pendingCount() override { return port_.pendingCount(); }
  void expect(int count) override { port_.expect(count); }
  void awaiting(const Awaiting& what) override;
  [[nodiscard]] PortStatus close() override { return port_.close(); }

  [[nodiscard]] const TransferCounts& counts() const { return counts_; }
  // A restore's share: the characters the whole capture sends.
  void setTotal(std::uint64_t total) { counts_.total = total; }

 private:
  // Counts what was handed to the port. What a failed call moved is not
  // counted: the failure ends the transfer.
  void noteSent(std::string_view bytes);

  SerialPort& port_;
  const Observer observer_;
  SerialConfig config_ = SerialConfig::Backup;
  bool heardOrganizer_ = false;  // since the port was opened
  bool handshake_ = false;       // a backup's start characters are awaited
  TransferCounts counts_;
};

}  // namespace velna
