// One backup, organizer to PC, from opening the port to the answer of the
// closing question.
#pragma once

#include <string_view>

#include "app/console.h"
#include "app/file_system.h"
#include "app/program_end.h"
#include "backup/receive_context.h"
#include "link/serial_port.h"

namespace velna {

// The receive loop: scans for records, dispatches each by its type and
// handles item ends and transfer ends, until an outcome ends it. Each
// iteration is a check point. Shared by the live backup and by tools that
// decode a stored capture.
[[nodiscard]] TransferOutcome receiveRecords(ReceiveContext& context,
                                             SerialPort& port,
                                             ProgramEnd& end);

// The screen lines of an outcome other than Completed (whose lines include
// the typed name and are written by the transfer).
[[nodiscard]] std::string_view outcomeMessage(TransferOutcome outcome);

class BackupTransfer {
 public:
  // All references must outlive the transfer.
  BackupTransfer(Console& console, SerialPort& port, FileSystem& files,
                 ProgramEnd& end, BackupState& state);

  // Runs backups until the closing question is answered N or n; returns
  // with the port and both files closed.
  void run();

 private:
  Console& console_;
  SerialPort& port_;
  FileSystem& files_;
  ProgramEnd& end_;
  BackupState& state_;
};

}  // namespace velna
