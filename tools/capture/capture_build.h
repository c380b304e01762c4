// A capture built from the readable text format (tools/common/record_text.h),
// line by line, or from the JSON export (capture_json.h), told apart by the
// content; vCard, iCalendar and dictionary files, and --onto, are built
// through import_build.h. An input that can be read twice is checked whole before the
// capture is created, so a refused input leaves no capture behind; standard
// input ("-") is encoded in one pass, and a refusal then stops the capture
// where it stands (what is created on disk is not committed by the tool).
//
// What build writes passes velna-capture check whole (capture_check.h): a
// capture that would end with no transfer end and no calendar gets a
// transfer end (told to BuildOptions::added), and anything else the check
// would find refuses the text, the finding as its reason; unless
// BuildOptions::asWritten, for the JSON of a damaged capture, whose
// capture is then written as the document gives it, damage and all.
// Fields' texts are fitted to what the organizer holds (text_fitting.h),
// each fitted field told to BuildOptions::fitted. A schedule item whose
// date cannot be read (schedule_dates.h, the year of a date without one
// from the item before) is told to BuildOptions::warned; it is built all
// the same.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/files/file_system.h"
#include "common/record_text.h"

namespace velna::tools {

struct BuildResult {
  // The encoder's refusal, or a line longer than the text format allows:
  // the line number and its reason.
  std::optional<EncodeError> refusal;
  // A file that could not be read or written: "DOING NAME: reason".
  std::optional<std::string> failure;
  std::uint64_t bytesWritten = 0;
};

// What build reads: the text format, the JSON export, vCard, iCalendar, and
// the dictionaries of Mozc, Microsoft IME, SKK and Anthy.
enum class InputFormat { Text, Json, Vcard, Icalendar, Mozc, Msime, Skk, Anthy };

// How a build reads and writes, and what it tells as it writes the capture
// (nothing where a sink is empty); told once, however many times the text is
// read.
struct BuildOptions {
  std::optional<InputFormat> from;  // told by the content when not given
  std::optional<std::string> onto;  // a capture whose blocks the items join
  // A note for the user (what was left out, what was added): "NAME:LINE: ...".
  std::function<void(const std::string&)> note;
  // The capture as the text gives it: nothing added, nothing the check
  // finds refused.
  bool asWritten = false;
  FittedFieldSink fitted;
  // What was added to make the capture whole, in English.
  std::function<void(std::string_view)> added;
  // What the capture may not hold as meant: the line, and why in English.
  std::function<void(int, std::string_view)> warned;
};

// Encodes the text file `textPath` into the capture `capturePath` through
// `files`. Memory does not depend on the text's length, only on its longest
// line (bounded by kLongestLine); for JSON on nothing the text holds
// (capture_json.h). The capture is created (its name held,
// ReplacedFile) before the text is first read, so that no other writer of
// the name runs meanwhile; after a refusal or a failure it is not committed.
[[nodiscard]] BuildResult buildCapture(FileSystem& files, const std::string& textPath,
                                       const std::string& capturePath,
                                       const BuildOptions& options = {});

// The text format (json false) or the JSON export read from `text` in one
// pass, every piece of the capture handed to `out`, as `options` say
// (a format read whole and --onto are the caller's: import_build.h).
[[nodiscard]] BuildResult encodeInput(
    InputFile& text, const std::string& textPath, bool json,
    const std::function<std::optional<std::string>(std::string_view)>& out,
    const BuildOptions& options);

}  // namespace velna::tools
