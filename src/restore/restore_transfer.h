// One restore, PC to organizer: a stored capture replayed to the organizer.
#pragma once

#include "app/console.h"
#include "app/file_system.h"
#include "app/program_end.h"
#include "link/serial_port.h"

namespace velna {

class RestoreTransfer {
 public:
  // All references must outlive the transfer.
  RestoreTransfer(Console& console, SerialPort& port, FileSystem& files,
                  ProgramEnd& end);

  // Sends the whole capture and returns with the port and the file closed.
  // The organizer's stop ("!" during a pause) and a wrong acknowledgement
  // end the program instead.
  void run();

 private:
  Console& console_;
  SerialPort& port_;
  FileSystem& files_;
  ProgramEnd& end_;
};

}  // namespace velna
