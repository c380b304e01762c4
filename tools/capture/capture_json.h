// The JSON export (export_json.h) read back into the capture it describes:
// the records in their order, each from its element ("record" where given,
// else built from the element), separated by "before" where given, else by
// CR LF; the bytes of each gap element ({"gap": "..."}, in any array of
// blocks, items or fields) where it stands; then "after". The properties of
// an object may come in any order (what waits for a later one is held as
// capture_parts.h says), after a UTF-8 byte-order mark. Strict: an unknown
// property, a property twice in one object, a value of the wrong kind, a
// code that is not two (four for a double-byte field) hexadecimal digits, a
// character without an organizer code, a field's text that differs from its
// "record", a "record" longer than kLongestRecord (export_events.h), a gap
// element with another property, an item's "before" longer than kGapBytes
// ahead of its "fields", a document without "format" and "version", or a
// property that comes after more than is held of what the capture holds
// after it, refuse the document at the line where they stand, the reason
// followed by their path and byte offset (placeText in json_reader.h). Text
// of the document quoted in a reason is shown through shownText. The
// properties and the kinds of their values are the table of
// capture_schema.h; the organizer's codes come from capture_codes.h.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/files/file_system.h"
#include "common/record_text.h"

namespace velna::tools {

// Takes the capture's bytes in pieces; a failure text stops the reading.
using CaptureBytesOut = std::function<std::optional<std::string>(std::string_view)>;

struct JsonBuildResult {
  std::optional<EncodeError> refusal;   // what in the document is refused, and its line
  std::optional<std::string> failure;   // `out`'s failure, or the file's: "NAME: reason"
};

// Reads the document in `file` (named `name` in failures) and hands the
// capture to `out`, in pieces of at most 64 KiB. Memory depends neither on
// the document's length nor on what it holds: byte strings of any length
// ("before", "gap", "after") are handed on piece by piece as the reader
// gives them (json_reader.h), a field's text is kept to one character more
// than a record holds, and every other string to kKeptBytes.
[[nodiscard]] JsonBuildResult readJsonCapture(InputFile& file, const std::string& name,
                                              const CaptureBytesOut& out);

}  // namespace velna::tools
