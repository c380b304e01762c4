// Reading the organizer's records during a backup: characters and tokens
// from a feed, every one taken copied into the capture, and the running sum
// of the current record.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "backup/capture_file.h"
#include "backup/character_feed.h"
#include "backup/port_feed.h"
#include "link/link_protocol.h"
#include "link/serial_port.h"

namespace velna {

// Takes characters and tokens for one backup transfer, copies every character
// taken into the capture, and keeps the current record's sum. The references
// given must outlive the reader.
class RecordReader {
 public:
  // A live backup: characters from `port`, each one copied into `capture`;
  // a failure of the port ends the program through `end`.
  RecordReader(SerialPort& port, CaptureFile& capture, ProgramEnd& end);
  // A stored capture decoded again: characters from `feed`, copied nowhere,
  // since the copy would only repeat what the feed reads.
  explicit RecordReader(CharacterFeed& feed);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // One character (waits), captured.
  [[nodiscard]] char readChar() { return feed_.take(1).front(); }
  // Two characters (waits for both), captured.
  [[nodiscard]] Token readPair() { return Token(feed_.take(2)); }
  // The characters held, taken from the source already and read without
  // waiting: a stored capture's buffer; never any for a live port, which
  // takes only what each read asks for (and copies it into the capture).
  // Valid until the next read.
  [[nodiscard]] std::string_view held() const { return feed_.held(); }
  // REQUIRES: count <= held().size(). Reads the next `count` characters of
  // those held at once; token values are the caller's to add.
  [[nodiscard]] std::string_view readHeld(std::size_t count) { return feed_.takeHeld(count); }
  void addToChecksum(std::int64_t value) { checksum_.add(value); }
  // Tells a live port that the next `count` characters are sure to come
  // (SerialPort::expect); nothing for a stored capture.
  void expect(int count) {
    if (portFeed_) portFeed_->expect(count);
  }
  // Sends `line` to the organizer on the live port the characters come from
  // (SerialPort::writeLine); a stored capture has no one to answer.
  void answer(std::string_view line) {
    if (portFeed_) portFeed_->answer(line);
  }
  // Call right after the ':' was read: resets the sum and reads the count,
  // attribute, second and type tokens into `header`, adding each value.
  void readHeader(RecordHeader& header) {
    checksum_.reset();
    if (held().size() >= kHeaderChars) {
      const char* const chars = readHeld(kHeaderChars).data();
      fillHeader(header, Token(chars[0], chars[1]), Token(chars[2], chars[3]),
                 Token(chars[4], chars[5]), Token(chars[6], chars[7]));
      return;
    }
    expect(static_cast<int>(kHeaderChars));
    const Token count = readPair();
    const Token attribute = readPair();
    const Token second = readPair();
    fillHeader(header, count, attribute, second, readPair());
  }
  // The same, as a value.
  [[nodiscard]] RecordHeader readHeader() {
    RecordHeader header;
    readHeader(header);
    return header;
  }
  // Reads the checksum token and adds its value.
  void readChecksumPair() { addToChecksum(hexValue(readPair())); }
  [[nodiscard]] bool checksumOk() const { return checksum_.ok(); }

 private:
  static constexpr std::size_t kHeaderChars = 8;
  void fillHeader(RecordHeader& header, Token count, Token attribute, Token second, Token type) {
    header.count = hexValue(count);
    header.attribute = attribute;
    header.second = second;
    header.type = type;
    addToChecksum(static_cast<std::int64_t>(header.count) + hexValue(attribute) +
                  hexValue(second) + hexValue(type));
  }

  std::optional<PortFeed> portFeed_;
  CharacterFeed& feed_;
  Checksum checksum_;
};

}  // namespace velna
