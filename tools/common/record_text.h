// The readable text format of organizer data (the README's "velna-capture
// build" gives it to users) and its encoder into the organizer's record
// stream, the content of a .VEL capture: the records as ':' and uppercase
// hex tokens, separated by CR LF, nothing before the first or after the
// last. Which characters each field kind takes, and what is an
// EncodeError, is told in record_text.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_fitting.h"

namespace velna::tools {

// The token of a byte value (its low 8 bits): two uppercase hex characters.
[[nodiscard]] std::string hexToken(int value);

// One record as the stream holds it, without a line end: ':' and the tokens
// of the count (the number of data bytes), the attribute, a second byte 00,
// the type and the data, then the checksum that makes the sum a multiple of
// 256.
[[nodiscard]] std::string buildRecord(int attribute, int type, const std::vector<int>& data);
// The same record written into `out` (replacing what it held).
void buildRecordInto(std::string& out, int attribute, int type, const std::vector<int>& data);
// True when `record` is exactly what buildRecord(attribute, type, data)
// gives; nothing is built.
[[nodiscard]] bool isBuiltRecord(std::string_view record, int attribute, int type,
                                 const std::vector<int>& data);


// The organizer's code for one UTF-8 character in a reading or single field,
// as the encoder writes it; none when the character has none.
[[nodiscard]] std::optional<int> singleByteCodeOf(std::string_view character);

// The high and low code for one UTF-8 character in a kanji field, as the
// encoder writes it; none when the character has none.
[[nodiscard]] std::optional<std::array<int, 2>> doubleByteCodeOf(std::string_view character);

struct EncodeError {
  int line = 0;        // 1-based line number in the text
  std::string reason;  // English, e.g. "character 'Ω' has no organizer code"
};

// An item as its end is read, for what reads its fields together: the
// line of its end, its block's name as written ("schedule"; empty before
// any block), its place ("item 2 of [schedule]") and its fields' texts as
// encoded, fitted, joined by a blank (the first kEndedItemBytes of them).
struct EndedItem {
  int line = 0;
  std::string block;
  std::string item;
  std::string text;
};
using EndedItemSink = std::function<void(const EndedItem&)>;
inline constexpr std::size_t kEndedItemBytes = 1024;

// Adds a field's text to an item's text (EndedItem::text), within
// kEndedItemBytes, whole characters.
void addItemText(std::string& itemText, std::string_view field);

// Encodes line by line, so that memory does not grow with the text. A
// field's text is fitted first (text_fitting.h); a refusal names the item
// ("item 2 of [telephone]": its number in its block, from 1) and the
// field's kind.
class RecordTextEncoder {
 public:
  // Each field whose text is fitted is told to `sink` (none: not told).
  void onFitted(FittedFieldSink sink) { fitted_ = std::move(sink); }
  // Each item is told to `sink` as its end is read (none: not told).
  void onItemEnd(EndedItemSink sink) { ended_ = std::move(sink); }
  // Encodes one line (without its line end) and appends the records to
  // `out`. Line numbers count the calls.
  [[nodiscard]] std::optional<EncodeError> addLine(std::string_view line, std::string& out);
  // Ends the text; appends whatever the end requires (nothing at present).
  [[nodiscard]] std::optional<EncodeError> finish(std::string& out);
  // Appends a transfer-end record, as the statement finish does.
  void endTransfer(std::string& out);

 private:
  void appendRecord(const std::string& record, std::string& out);
  [[nodiscard]] std::string itemPlace() const;

  int line_ = 0;
  bool wroteRecord_ = false;
  std::string block_;  // the name of the open block; empty before the first
  int item_ = 1;       // the number of the item the next field belongs to
  std::string itemText_;  // the open item's fields, as EndedItem::text
  FittedFieldSink fitted_;
  EndedItemSink ended_;
};

}  // namespace velna::tools
