// What build reads besides its own text format and the JSON export, and
// the build of a capture from it: vCard and iCalendar files and input
// methods' dictionaries read into items (import_vcard.h, import_ics.h,
// import_dictionary.h), written as the text format and encoded as a text
// is; and any input's items added onto an existing capture (import_onto.h).
// These inputs are read whole, at most kImportBytes, since their items are
// grouped into the organizer's blocks.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/files/file_system.h"
#include "capture/capture_build.h"

namespace velna::tools {

inline constexpr std::size_t kImportBytes = 16 * 1024 * 1024;

// The format named by --from: "text", "json", "vcard", "ics", "mozc",
// "msime", "skk", "anthy"; none for another name.
[[nodiscard]] std::optional<InputFormat> inputFormatOf(std::string_view name);

// The format the first bytes of a file show: after a UTF-8 byte-order mark
// and white space, '{' starts JSON, BEGIN:VCARD a vCard, BEGIN:VCALENDAR an
// iCalendar file (case aside), ";;" an SKK dictionary; a UTF-16LE
// byte-order mark starts a Microsoft IME dictionary; anything else is the
// text format (Mozc's and Anthy's dictionaries are named by --from).
[[nodiscard]] InputFormat recognisedFormat(std::string_view bytes);

// True for the formats read whole (all but the text format and JSON).
[[nodiscard]] bool isImported(InputFormat format);

// The build of `capture` (created as `capturePath`) from the input `text`
// (named `textPath`) of `format`, whose first bytes `first` have been read
// from it already, with `options.onto` if set. Notes go to options.note.
[[nodiscard]] BuildResult buildImported(FileSystem& files, const std::string& textPath,
                                        std::string first, InputFile* text, InputFormat format,
                                        OutputFile& capture, const std::string& capturePath,
                                        const BuildOptions& options);

}  // namespace velna::tools
