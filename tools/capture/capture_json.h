// The JSON export (export_json.h) read back into the capture it describes:
// the records in their order, each from its element ("record" where given,
// else built from it), separated by "before" where given, else by CR LF; the
// bytes of each gap element where it stands; then "after". Properties may
// come in any order (capture_parts.h holds what waits), after a UTF-8
// byte-order mark. Strict: anything the capture cannot hold as written
// (the refusals are listed in capture_json.cpp) refuses the document, the
// reason followed by its path and byte offset (placeText in json_reader.h).
// The properties and their kinds are the table of capture_schema.h; the
// organizer's codes come from capture_codes.h.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/files/file_system.h"
#include "common/record_text.h"
#include "common/text_fitting.h"

namespace velna::tools {

// Takes the capture's bytes in pieces; a failure text stops the reading.
using CaptureBytesOut = std::function<std::optional<std::string>(std::string_view)>;

struct JsonBuildResult {
  std::optional<EncodeError> refusal;   // what in the document is refused, and its line
  std::optional<std::string> failure;   // `out`'s failure, or the file's: "NAME: reason"
  int line = 1;                         // the line where the reading ended
};

// Reads the document in `file` (named `name` in failures) and hands the
// capture to `out`, in pieces of at most 64 KiB. Memory depends neither on
// the document's length nor on what it holds: byte strings of any length
// ("before", "gap", "after") are handed on piece by piece as the reader
// gives them (json_reader.h), a field's text is kept to one character more
// than a record holds, and every other string to kKeptBytes. A field's text
// without "codes" is fitted (text_fitting.h) and each fitted field told to
// `fitted` (when set); a refusal of a field names its item ("item 2 of
// [telephone]") and its kind. Each item that ends is told to `ended` (when
// set), its block named by its "kind".
[[nodiscard]] JsonBuildResult readJsonCapture(InputFile& file, const std::string& name,
                                              const CaptureBytesOut& out,
                                              const FittedFieldSink& fitted = {},
                                              const EndedItemSink& ended = {});

}  // namespace velna::tools
