// The organizer's bytes of what the JSON form of a capture (capture_json.h)
// writes as text: a field's text and codes as the data of its record, a
// block's kind and mode as its mode record, a byte string as its bytes, and
// the records that build writes where the document keeps none.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/field_records.h"

namespace velna::tools {

// The data bytes a field record holds, at most.
inline constexpr std::size_t kMaxFieldBytes = 255;

// A field kind by its JSON name (export_json.h's jsonKindName).
[[nodiscard]] std::optional<FieldKind> fieldKindNamed(std::string_view name);

// A byte string (one character per byte, U+0000 to U+00FF) turned into its
// bytes in place; false, `text` unspecified, when a character is above
// U+00FF.
[[nodiscard]] bool toBytes(std::string& text);

// A field's text as its encoding needs it: its first kMaxFieldBytes + 1
// characters (one more than a record holds, so that every refusal of a
// text that could fit is told), and how many characters it has.
struct FieldText {
  std::string kept;
  std::size_t characters = 0;
};
// Adds a piece of whole characters of the text.
void appendFieldText(FieldText& text, std::string_view piece);

// A field's "codes": for each character, the code given (two hexadecimal
// digits, four in a double-byte field), or none where the text gives it.
using FieldCodes = std::vector<std::optional<std::string>>;

// Why a field cannot have a record: the reason, and the code it is about
// when it is about one.
struct FieldRefusal {
  std::string reason;
  std::optional<std::size_t> code;
};

// Encodes fields. It keeps the codes of the characters it met last, since
// looking a pair up takes longer than the rest of a field's encoding; what
// it keeps is fixed in size.
class FieldEncoder {
 public:
  FieldEncoder();
  // The data of the record of a field of `kind` into `data` (replacing what
  // it held), or why the field cannot have a record.
  [[nodiscard]] std::optional<FieldRefusal> encode(FieldKind kind, const FieldText& text,
                                                   const FieldCodes* codes, std::vector<int>& data);

 private:
  [[nodiscard]] std::optional<std::string> encodeCharacter(FieldKind kind, std::string_view character,
                                                           const std::optional<std::string>& given,
                                                           std::vector<int>& data, bool& aboutCode);
  [[nodiscard]] std::optional<std::array<int, 2>> pairOf(std::string_view character);
  [[nodiscard]] std::optional<int> singleOf(std::string_view character);

  // The codes of a character, kept by a hash of its code point.
  struct Kept {
    char32_t character = 0xFFFFFFFF;  // none
    bool pairKnown = false;
    bool singleKnown = false;
    std::optional<std::array<int, 2>> pair;
    std::optional<int> single;
  };
  [[nodiscard]] Kept& keptFor(std::string_view character);
  std::vector<Kept> kept_;
};

// The data values of a record as the backup reads them: the tokens after
// its four header tokens, its checksum left out, each as a code (the low
// eight bits, so that the token "-3" reads as the code FD).
[[nodiscard]] std::vector<int> recordData(std::string_view record);

// Whether a record's attribute is that of a marked item end.
[[nodiscard]] bool recordMarked(std::string_view record);

// A block's mode code from its "kind" (a block name of the text format)
// and its "mode" (the code as written), either of which may be missing:
// none without either, or why they are refused and which one is.
struct ModeCode {
  std::optional<int> code;
  std::optional<std::string> refusal;
  bool refusedMode = false;  // the refusal is about the mode, else the kind
};
// `recordKept`: the block keeps its record, so that its mode is taken as
// written.
[[nodiscard]] ModeCode modeCodeOf(const std::optional<std::string>& kind,
                                  const std::optional<std::string>& mode, bool recordKept);

// The records build writes, into `out` (replacing what it held).
void modeRecord(int code, std::string& out);
void fieldRecord(FieldKind kind, const std::vector<int>& data, std::string& out);
void itemEndRecord(bool marked, std::string& out);
void transferEndRecord(std::string& out);

}  // namespace velna::tools
