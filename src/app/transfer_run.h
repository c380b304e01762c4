// Everything one transfer command (velna backup, velna restore) runs on,
// and the names of the files NAME gives it.
#pragma once

#include <memory>
#include <optional>

#include "app/command_environment.h"
#include "app/command_options.h"
#include "app/metered_port.h"
#include "app/progress_line.h"
#include "base/console/last_line_console.h"
#include "base/files/capture_names.h"
#include "base/files/disk_file_system.h"
#include "base/lifetime/program_end.h"
#include "base/lifetime/stop_requests.h"
#include "base/text/text_codec.h"
#include "link/serial_port.h"

namespace velna {

// The files NAME from the command line names (NameRule::Given), in
// Shift-JIS as the transfers take them; none when NAME has no Shift-JIS
// form.
[[nodiscard]] std::optional<CaptureNames> commandNames(const CommandOptions& options,
                                                       const TextCodec& codec);

// Built in the order the program needs: the stop requests (with the signal
// handlers) before any thread, the console and the program end before the
// port. The program end's statuses are the command mode's, with no key
// wait. The transfer runs on `meter`, whose counts a progress line shows
// when options.progress asks for one (Auto: when standard error is a
// terminal).
struct TransferRun {
  TransferRun(const CommandOptions& options, const CommandEnvironment& environment,
              const TextCodec& codec);
  TransferRun(const TransferRun&) = delete;
  TransferRun& operator=(const TransferRun&) = delete;

  // Erases the progress line, where there is one, before a closing line.
  void finishProgress();

  StopRequests stops;
  // The transfers' screen texts are not shown (the command mode has its
  // progress line and its closing line instead); the last line tells how the
  // program ended. The marks of a backup's and a restore's items.
  LastLineConsole console;
  ProgramEnd end;
  DiskFileSystem files;
  std::unique_ptr<SerialPort> port;
  std::optional<ProgressLine> progress;
  MeteredPort meter;
};

}  // namespace velna
