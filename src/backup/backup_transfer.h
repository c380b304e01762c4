// One backup, organizer to PC, from opening the port to the answer of the
// closing question.
#pragma once

#include "backup/backup_files.h"

#include <string>
#include <string_view>

#include "base/console/console.h"
#include "base/files/file_system.h"
#include "base/lifetime/program_end.h"
#include "backup/receive_context.h"
#include "backup/receive_failure.h"
#include "backup/receive_loop.h"
#include "link/serial_port.h"

namespace velna {

// The screen line of an outcome. For Completed it is the first of its
// lines, "受信完了！！"; the transfer follows it with the file-name line.
[[nodiscard]] std::string_view outcomeMessage(TransferOutcome outcome);

class BackupTransfer {
 public:
  // All references must outlive the transfer.
  BackupTransfer(Console& console, SerialPort& port, FileSystem& files,
                 ProgramEnd& end, BackupState& state);

  // Runs backups until the closing question is answered N or n; returns
  // with the port and both files closed.
  void run();

  // One backup into `names` (NAME.VEL and NAME.MON, made by a rule of
  // base/files/capture_names.h) without the questions, with the
  // port open in the Backup configuration: the files, the start lines, the
  // handshake and the receive loop (receive_loop.h). Returns the outcome,
  // not yet shown, with both files finished (backup_files.h); the port stays
  // open.
  [[nodiscard]] TransferOutcome receiveInto(const CaptureNames& names);
  // Has each later receiveInto keep the earlier files it replaces
  // (BackupFiles::keepEarlier).
  void keepEarlier(KeptCopies control) { kept_ = control; }
  // Where the files of the latest receiveInto are, also when the program's
  // ending path finished them.
  [[nodiscard]] BackupPlacement placement() const { return placement_; }
  // Whether the latest receiveInto found an earlier NAME.VEL to replace,
  // once it had taken the names (false when it never took them).
  [[nodiscard]] bool replacesEarlier() const { return earlier_; }

 private:
  enum class Answer { Again, Done };
  // One backup from the opening of the port to the answer, which it returns
  // with everything closed.
  [[nodiscard]] Answer runOnce();
  // The outcome that ended the receive loop; any other ending of it ends
  // the program: a stop request as honoured at a check point, a failure
  // with its report.
  [[nodiscard]] TransferOutcome outcomeOf(const ReceiveEnd& ended);
  // Ends the program with the report of a file's or the line's failure.
  [[noreturn]] void endWith(const ReceiveFailure& failure);
  [[noreturn]] void endWith(const BackupFiles::Failure& failure);
  void showOutcome(TransferOutcome outcome, const std::string& name);
  // Waits for Y/y or N/n; every other key is ignored.
  [[nodiscard]] Answer askAgain();

  Console& console_;
  SerialPort& port_;
  FileSystem& files_;
  ProgramEnd& end_;
  BackupState& state_;
  BackupPlacement placement_ = BackupPlacement::None;
  bool earlier_ = false;
  std::optional<KeptCopies> kept_;
};

}  // namespace velna
