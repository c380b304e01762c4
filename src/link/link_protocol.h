// Reading the organizer's records during a backup: tokens and their values,
// record headers, the running checksum, the receive flow control, and the
// capture file that keeps every character read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/program_file.h"
#include "link/character_feed.h"
#include "link/serial_port.h"
#include "link/wire.h"

namespace velna {

// A token as received: two characters, held by value. It reads as a text of
// two characters; a view of it lives as long as the token.
class Token {
 public:
  Token() = default;
  constexpr Token(char first, char last) : chars_{first, last} {}
  // REQUIRES: `text` has two characters.
  constexpr explicit Token(std::string_view text) : Token(text[0], text[1]) {}
  [[nodiscard]] std::string_view text() const { return {chars_.data(), chars_.size()}; }
  operator std::string_view() const { return text(); }
  [[nodiscard]] constexpr char first() const { return chars_[0]; }
  [[nodiscard]] constexpr char last() const { return chars_[1]; }
  // Both characters as one number, the first as its low byte (the order in
  // which they lie in memory here, so that both load at once): tokens are
  // equal exactly when their codes are.
  [[nodiscard]] constexpr std::uint16_t code() const {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(chars_[0]) |
                                      static_cast<unsigned char>(chars_[1]) << 8);
  }
  friend bool operator==(const Token& token, std::string_view text) { return token.text() == text; }
  friend bool operator==(const Token&, const Token&) = default;

 private:
  std::array<char, 2> chars_{};
};

namespace detail {
// The value of each character as a hex digit, -1 for any other character.
inline constexpr std::array<signed char, 256> kHexDigits = [] {
  std::array<signed char, 256> digits{};
  for (int c = 0; c < 256; ++c) {
    digits[static_cast<std::size_t>(c)] =
        static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                        : -1);
  }
  return digits;
}();
// hexValue of every two-character token, by its code: one load gives the
// value of any token as received.
inline constexpr std::size_t kTokenCodes = 256 * 256;
extern const std::array<std::int16_t, kTokenCodes> kTokenValues;
// hexValue of any text.
[[nodiscard]] int hexValueOfText(std::string_view token);
}  // namespace detail

// The value of a hex token: an optional leading '+' or '-', then hex digits
// (either case) up to the first other character. No digit gives 0.
// "3C" and "3c" give 60, "3G" 3, "G3" 0, " 3" 0, "-F" -15. A token's value
// lies from -15 to 255.
[[nodiscard]] inline int hexValue(Token token) { return detail::kTokenValues[token.code()]; }

// The same for any text.
[[nodiscard]] inline int hexValue(std::string_view token) {
  if (token.size() == 2) return hexValue(Token(token));
  return detail::hexValueOfText(token);
}

struct RecordHeader {
  int count = 0;    // value of the byte-count token
  Token attribute;  // the three tokens as received
  Token second;
  Token type;
};

enum class RecordType { Field, Mode, ItemEnd, TransferEnd };

// The kind named by a record-type token, compared exactly ("00"/"80", "02",
// "01", "FF"); anything else, "ff" included, names none.
[[nodiscard]] inline std::optional<RecordType> recordTypeOf(Token type) {
  switch (type.code()) {
    case Token(wire::kTypeField).code():
    case Token(wire::kTypeFieldAlt).code():
      return RecordType::Field;
    case Token(wire::kTypeMode).code():
      return RecordType::Mode;
    case Token(wire::kTypeItemEnd).code():
      return RecordType::ItemEnd;
    case Token(wire::kTypeTransferEnd).code():
      return RecordType::TransferEnd;
    default:
      return std::nullopt;
  }
}

// The same for a text of any length: one of two characters as its token,
// any other names none.
[[nodiscard]] inline std::optional<RecordType> recordTypeOf(std::string_view type) {
  if (type.size() != 2) return std::nullopt;
  return recordTypeOf(Token(type));
}

// The running sum of one record's token values.
class Checksum {
  static_assert((wire::kChecksumModulus & (wire::kChecksumModulus - 1)) == 0,
                "ok() tests the low bits");

 public:
  void reset() { sum_ = 0; }
  void add(std::int64_t value) { sum_ += value; }
  // True when the sum is a multiple of 256, negative sums included: its low
  // eight bits are clear.
  [[nodiscard]] bool ok() const { return (sum_ & (wire::kChecksumModulus - 1)) == 0; }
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

// A live port as a feed: each refill is one readChars of what the reader
// asked for, copied into the capture, so that the port's calls are exactly
// those the reader's reads make and the capture holds every character taken.
// `port` and `capture` must outlive the feed.
class PortFeed final : public CharacterFeed {
 public:
  PortFeed(SerialPort& port, CaptureFile& capture) : port_(port), capture_(capture) {}
  // Tells the port that the next `count` characters are sure to come.
  void expect(int count) { port_.expect(count); }

 private:
  void refill(std::size_t count) override;

  SerialPort& port_;
  CaptureFile& capture_;
  std::string held_;
};

// Takes characters and tokens for one backup transfer, copies every character
// taken into the capture, and keeps the current record's sum. The references
// given must outlive the reader.
class RecordReader {
 public:
  // A live backup: characters from `port`, each one copied into `capture`.
  RecordReader(SerialPort& port, CaptureFile& capture);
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
  // Call right after the ':' was read: resets the sum and reads the count,
  // attribute, second and type tokens into `header`, adding each value.
  // Filled in place, field by field, so that the handlers read each field
  // as it was stored.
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

// The PC's pause (DC3) and resume (DC1) requests while it receives data.
class ReceiveFlowControl {
 public:
  // `port` must outlive this object.
  explicit ReceiveFlowControl(SerialPort& port) : port_(&port) {}
  // For a source that never holds characters back (a stored capture):
  // nothing ever waits, so poll never sends anything.
  ReceiveFlowControl() = default;
  void reset() { pauseSent_ = false; }
  // More than 192 waiting: the line DC3, pauseSent set (at every such poll).
  // Then, on a second reading of the count: pauseSent and fewer than 48
  // waiting: the line DC1, pauseSent cleared.
  void poll() {
    if (port_ != nullptr) pollPort();
  }
  [[nodiscard]] bool pauseSent() const { return pauseSent_; }

 private:
  void pollPort();

  SerialPort* port_ = nullptr;
  bool pauseSent_ = false;
};

}  // namespace velna
