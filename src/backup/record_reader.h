// Reading the organizer's records during a backup: characters and tokens
// from a feed, and the running sum of the current record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "backup/character_feed.h"
#include "link/link_protocol.h"

namespace velna {

// Takes characters and tokens for one backup transfer from `feed` (which
// must outlive the reader) and keeps the current record's sum. A read gives
// none once the feed has ended (CharacterFeed::ending says how).
class RecordReader {
 public:
  // The characters of a record's header after its ':'.
  static constexpr std::size_t kHeaderChars = 8;

  explicit RecordReader(CharacterFeed& feed) : feed_(feed) {}
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // One character (waits).
  [[nodiscard]] std::optional<char> readChar() {
    const std::optional<std::string_view> taken = feed_.take(1);
    if (!taken) return std::nullopt;
    return taken->front();
  }
  // Two characters (waits for both).
  [[nodiscard]] std::optional<Token> readPair() {
    const std::optional<std::string_view> taken = feed_.take(2);
    if (!taken) return std::nullopt;
    return Token(*taken);
  }
  // The characters held, read without waiting: a stored capture's buffer;
  // never any for a live port, which takes only what each read asks for.
  // Valid until the next read.
  [[nodiscard]] std::string_view held() const { return feed_.held(); }
  // REQUIRES: count <= held().size(). Reads the next `count` characters of
  // those held at once; token values are the caller's to add.
  [[nodiscard]] std::string_view takeHeld(std::size_t count) { return feed_.takeHeld(count); }
  void addToChecksum(std::int64_t value) { checksum_.add(value); }
  // Call right after the ':' was read: resets the sum and reads the count,
  // attribute, second and type tokens into `header`, adding each value;
  // false when the feed ended first.
  [[nodiscard]] bool readHeader(RecordHeader& header) {
    checksum_.reset();
    if (held().size() >= kHeaderChars) {
      const char* const chars = takeHeld(kHeaderChars).data();
      fillHeader(header, Token(chars[0], chars[1]), Token(chars[2], chars[3]),
                 Token(chars[4], chars[5]), Token(chars[6], chars[7]));
      return true;
    }
    const std::optional<Token> count = readPair();
    const std::optional<Token> attribute = count ? readPair() : std::nullopt;
    const std::optional<Token> second = attribute ? readPair() : std::nullopt;
    const std::optional<Token> type = second ? readPair() : std::nullopt;
    if (!type) return false;
    fillHeader(header, *count, *attribute, *second, *type);
    return true;
  }
  // Reads the checksum token and adds its value; false when the feed ended
  // first.
  [[nodiscard]] bool readChecksumPair() {
    // The token is read where the feed holds it.
    const std::optional<std::string_view> taken = feed_.take(2);
    if (!taken) return false;
    addToChecksum(hexValue(Token(*taken)));
    return true;
  }
  [[nodiscard]] bool checksumOk() const { return checksum_.ok(); }
  // How the feed ended, once a read gave none.
  [[nodiscard]] const CharacterFeed::Refill& feedEnding() const { return feed_.ending(); }

 private:
  void fillHeader(RecordHeader& header, Token count, Token attribute, Token second, Token type) {
    header.count = hexValue(count);
    header.attribute = attribute;
    header.second = second;
    header.type = type;
    addToChecksum(static_cast<std::int64_t>(header.count) + hexValue(attribute) +
                  hexValue(second) + hexValue(type));
  }

  CharacterFeed& feed_;
  Checksum checksum_;
};

}  // namespace velna
