// The JSON export (export_json.h) read back into the capture it describes:
// the records in their order, each from its element ("record" where given,
// else built from the element), separated by "before" where given, else by
// CR LF; then "after". Strict: an unknown property, a property twice in one
// object, a value of the wrong type, a code that is not two (four for a
// double-byte field) hexadecimal digits, a character without an organizer
// code, a field's text that differs from its "record", or properties out of
// order (format and version first; a block's own properties before its
// items; blocks, finish and after in that order) refuse the document at the
// line where they stand, the reason followed by their path and byte offset
// (placeText in json_reader.h). Text of the document quoted in a reason is
// shown through shownText.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/file_system.h"
#include "common/record_text.h"

namespace velna::tools {

// Takes the capture's bytes in pieces; a failure text stops the reading.
using CaptureBytesOut = std::function<std::optional<std::string>(std::string_view)>;

struct JsonBuildResult {
  std::optional<EncodeError> refusal;   // what in the document is refused, and its line
  std::optional<std::string> failure;   // `out`'s failure, or the file's: "NAME: reason"
};

// Reads the document in `file` (named `name` in failures) and hands the
// capture to `out`. Memory does not depend on the document's length.
[[nodiscard]] JsonBuildResult readJsonCapture(InputFile& file, const std::string& name,
                                              const CaptureBytesOut& out);

}  // namespace velna::tools
