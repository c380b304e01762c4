// One restore, PC to organizer: a stored capture replayed to the organizer.
#pragma once

#include <optional>
#include <string>

#include "base/console/console.h"
#include "base/files/file_system.h"
#include "base/lifetime/program_end.h"
#include "link/serial_port.h"

namespace velna {

class CaptureReader;
struct FileIoFailure;

// How a restore ended, when it did not end the program.
enum class RestoreOutcome {
  Completed,             // the whole capture was sent
  OrganizerStop,         // "!" during a pause ("転送中断" shown)
  WrongAcknowledgement,  // an item end answered by neither "#" nor DC3
};

class RestoreTransfer {
 public:
  // All references must outlive the transfer.
  RestoreTransfer(Console& console, SerialPort& port, FileSystem& files,
                  ProgramEnd& end);

  // Sends the whole capture and returns with the port and the file closed.
  // The organizer's stop ("!" during a pause) and a wrong acknowledgement
  // end the program instead.
  //
  // The organizer is waited for after the last character of every item-end
  // record (type "01", whatever its checksum) as the record structure of the
  // capture places them; each restore follows that structure afresh from
  // the capture's first byte.
  void run();

  // A restore without the questions: with the port already open in the
  // Restore configuration, replays the capture `path` (NAME.VEL, made by
  // a rule of base/files/capture_names.h) as run does from its start
  // handshake on, with the same screen texts, and returns how it
  // ended, with the port and the file closed (the organizer's stop and a
  // wrong acknowledgement included, which run ends the program for). A
  // failure of the port or the file, or a stop request, ends the program.
  [[nodiscard]] RestoreOutcome replay(const std::string& path);

  // Item ends of the latest restore that the organizer acknowledged.
  [[nodiscard]] long itemsAcknowledged() const { return itemsAcknowledged_; }

 private:
  // What a step of the sending leaves to do: go on sending, or end the
  // restore with `ending`.
  struct Step {
    std::optional<RestoreOutcome> ending;
    [[nodiscard]] static Step goOn() { return {}; }
    [[nodiscard]] static Step end(RestoreOutcome outcome) { return {outcome}; }
    [[nodiscard]] bool goesOn() const { return !ending; }
  };

  // CR LF as a line, then every character up to the organizer's DC1 shown
  // on a line of its own.
  void startHandshake();
  // The capture in runs up to each item end, serving the organizer between
  // characters: before every character the port checks, as the loop would,
  // whether two or more received characters wait.
  [[nodiscard]] RestoreOutcome sendCapture(CaptureReader& capture);
  // A pause: characters are taken until DC1 or "#" lets the sending go on,
  // or "!" stops the restore.
  [[nodiscard]] Step waitForResume();
  // The organizer's answer to an item end: "#", or DC3 and a pause.
  [[nodiscard]] Step awaitAcknowledgement();
  [[nodiscard]] Step stopByOrganizer();
  void reportUnexpected(char c);
  [[nodiscard]] Step reportWrongAcknowledgement(char c);
  // A capture that cannot be opened or read ends the program with its report.
  [[noreturn]] void endOnOpening(const FileIoFailure& refused);
  [[noreturn]] void endOnReading(const FileIoFailure& failed);
  // The port's operations; a failure ends the program.
  [[nodiscard]] char readChar();
  void endOn(const PortStatus& status) { endOnFailure(end_, status); }

  Console& console_;
  SerialPort& port_;
  FileSystem& files_;
  ProgramEnd& end_;
  long itemsAcknowledged_ = 0;
};

}  // namespace velna
