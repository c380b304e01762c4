// A stored capture played as the organizer's side of the port, so that the
// backup's own receive loop decodes it. As a CharacterFeed it hands the
// reader the file a buffer at a time; everything written to the port is
// dropped; nothing is ever waiting (pendingCount 0), so the flow control
// never pauses the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/file_system.h"
#include "base/lifetime/program_end.h"
#include "backup/character_feed.h"
#include "link/serial_port.h"

namespace velna::tools {

// Where the characters the backup reads go, in the order it reads them.
class CaptureTape {
 public:
  virtual ~CaptureTape() = default;
  // The next characters read; `characters` is valid during the call only.
  virtual void append(std::string_view characters) = 0;
};

class CapturePort final : public SerialPort, public CharacterFeed {
 public:
  // `capture` and `end` must outlive the port; `name` is the capture's name
  // for failure reports.
  CapturePort(InputFile& capture, std::string name, ProgramEnd& end);

  void open(SerialConfig) override {}
  // At the end of the file, where a live backup would wait for the organizer
  // for ever, it notes that and ends the program through endProgram. A read
  // failure ends it through fatalError. The feed's takes end the same way.
  [[nodiscard]] std::string readChars(int count) override;
  void write(std::string_view) override {}
  [[nodiscard]] int pendingCount() override { return 0; }
  void close() override {}

  // True once a read found the end of the file.
  [[nodiscard]] bool exhausted() const { return exhausted_; }
  // Bytes taken from the file so far (at the end: the file's size).
  [[nodiscard]] std::uint64_t consumed() const;
  // How many characters the read that found the end asked for: 1 in the scan
  // between records, 2 inside a record.
  [[nodiscard]] int waitedFor() const { return waitedFor_; }
  // From now on every character read goes to `*tape` (none: nullptr), which
  // must outlive the reads: those of a buffer when the next is filled, those
  // read since then at recordTaken. At the end of the file the bytes of a
  // token cut short follow, read though never handed over. Memory stays one
  // buffer whatever the tape is given.
  void recordInto(CaptureTape* tape) { tape_ = tape; }
  // Hands the tape every character read so far that it does not have yet.
  void recordTaken();
  // Bytes taken from the file and not yet read (at the end: none); at most
  // one buffer.
  [[nodiscard]] std::string_view unread() const;

 private:
  void refill(std::size_t count) override;
  // Makes at least `count` bytes of the file follow `start` in the buffer;
  // returns where they start now.
  [[nodiscard]] std::size_t fill(std::size_t start, std::size_t count);
  // The buffer's position of the next character to read.
  [[nodiscard]] std::size_t nextPosition() const;
  // Hands the tape the buffer's characters from `recorded_` to `position`.
  void recordUpTo(std::size_t position);

  InputFile& capture_;
  const std::string name_;
  ProgramEnd& end_;
  std::vector<char> buffer_;
  std::size_t filled_ = 0;       // bytes of the file in the buffer
  std::size_t handedEnd_ = 0;    // the end of what was put at hand
  std::size_t recorded_ = 0;     // the buffer's characters before it are on the tape
  std::uint64_t fileBytes_ = 0;  // read from the file so far
  bool exhausted_ = false;
  int waitedFor_ = 0;
  CaptureTape* tape_ = nullptr;
};

}  // namespace velna::tools
