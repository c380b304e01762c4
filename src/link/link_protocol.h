// Reading the organizer's records during a backup: tokens and their values,
// record headers, the running checksum, the receive flow control, and the
// capture file that keeps every character read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/program_file.h"
#include "link/serial_port.h"

namespace velna {

// The value of a hex token: an optional leading '+' or '-', then hex digits
// (either case) up to the first other character. No digit gives 0.
// "3C" and "3c" give 60, "3G" 3, "G3" 0, " 3" 0, "-F" -15.
[[nodiscard]] int hexValue(std::string_view token);

struct RecordHeader {
  int count = 0;          // value of the byte-count token
  std::string attribute;  // the three tokens as received
  std::string second;
  std::string type;
};

enum class RecordType { Field, Mode, ItemEnd, TransferEnd };

// The kind named by a record-type text, compared exactly ("00"/"80", "02",
// "01", "FF"); anything else, "ff" included, names none.
[[nodiscard]] std::optional<RecordType> recordTypeOf(std::string_view type);

// The running sum of one record's token values.
class Checksum {
 public:
  void reset() { sum_ = 0; }
  void add(std::int64_t value) { sum_ += value; }
  // True when the sum is a multiple of 256, negative sums included.
  [[nodiscard]] bool ok() const;
  [[nodiscard]] std::int64_t sum() const { return sum_; }

 private:
  std::int64_t sum_ = 0;
};

// The raw copy of everything a backup reads: NAME.VEL.
class CaptureFile {
 public:
  // `files` and `end` must outlive this object.
  CaptureFile(FileSystem& files, ProgramEnd& end) : file_(files, end) {}
  // Creates or empties the file; a refusal ends the program (reported under
  // `shownName` when given, see ProgramFile::create).
  void create(const std::string& path, const std::string& shownName = {}) {
    file_.create(path, shownName);
  }
  // Appends the characters unchanged; a full disk ends the program.
  void append(std::string_view text) { file_.append(text); }
  void close() { file_.close(); }
  [[nodiscard]] bool isOpen() const { return file_.isOpen(); }
  // The file underneath, for finishing it (ProgramFile::finish).
  [[nodiscard]] ProgramFile& file() { return file_; }

 private:
  ProgramFile file_;
};

// Takes characters and tokens from the port for one backup transfer, copies
// every character taken into the capture, and keeps the current record's sum.
// `port` and `capture` must outlive the reader.
class RecordReader {
 public:
  RecordReader(SerialPort& port, CaptureFile& capture)
      : port_(port), capture_(capture) {}

  // One character from the port (waits), captured.
  [[nodiscard]] char readChar();
  // Two characters from the port (waits for both), captured.
  [[nodiscard]] std::string readPair();
  void addToChecksum(std::int64_t value) { checksum_.add(value); }
  // Call right after the ':' was read: resets the sum and reads the count,
  // attribute, second and type tokens, adding each value.
  [[nodiscard]] RecordHeader readHeader();
  // Reads the checksum token and adds its value.
  void readChecksumPair();
  [[nodiscard]] bool checksumOk() const { return checksum_.ok(); }

 private:
  SerialPort& port_;
  CaptureFile& capture_;
  Checksum checksum_;
};

// The PC's pause (DC3) and resume (DC1) requests while it receives data.
class ReceiveFlowControl {
 public:
  explicit ReceiveFlowControl(SerialPort& port) : port_(port) {}
  void reset() { pauseSent_ = false; }
  // More than 192 waiting: the line DC3, pauseSent set (at every such poll).
  // Then, on a second reading of the count: pauseSent and fewer than 48
  // waiting: the line DC1, pauseSent cleared.
  void poll();
  [[nodiscard]] bool pauseSent() const { return pauseSent_; }

 private:
  SerialPort& port_;
  bool pauseSent_ = false;
};

}  // namespace velna
