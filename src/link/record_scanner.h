// Follows the record structure of a stream one character at a time, as the
// organizer sees the records it receives: a ':' between records starts one;
// the count, attribute, second and type tokens follow; for the types "01"
// and "FF" the checksum token follows at once, for every other type after as
// many data tokens as the count says (a count that is not positive: none).
// Everything between records is passed over. Used by the restore (to know
// where item-end records end) and by the tools that check captures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/link_protocol.h"

namespace velna {

struct ScannedRecord {
  std::uint64_t offset = 0;  // of the ':' in the stream, from 0
  RecordHeader header;       // as received
  std::string data;          // the data tokens' characters, two per token
  std::string checksum;      // the checksum token as received
  bool checksumOk = false;   // the sum of every token value is a multiple of 256
};

class RecordScanner {
 public:
  // Feeds the next character. Returns the record this character completes.
  [[nodiscard]] std::optional<ScannedRecord> feed(char c);
  // The same without a copy: true when `c` completes a record, which
  // completed() then holds until the next character is fed.
  [[nodiscard]] bool completes(char c);
  [[nodiscard]] const ScannedRecord& completed() const { return current_; }
  // True between records (also before the first one).
  [[nodiscard]] bool betweenRecords() const { return stage_ == Stage::Between; }
  // Characters fed so far.
  [[nodiscard]] std::uint64_t offset() const { return offset_; }
  // Starts afresh between records, offset 0.
  void reset();

 private:
  enum class Stage { Between, Header, Data, Checksum };
  void startRecord(std::uint64_t position);
  void takeHeaderToken(Token token);
  void takeDataToken(Token token);
  void finishRecord(Token token);

  Stage stage_ = Stage::Between;
  std::uint64_t offset_ = 0;
  char tokenFirst_ = 0;  // the first character of a token begun
  bool tokenBegun_ = false;
  int headerTokens_ = 0;
  std::int64_t dataTokensLeft_ = 0;
  ScannedRecord current_;
  Checksum sum_;
};

}  // namespace velna
