// `velna-capture export`: a capture decoded by the backup's own code into
// JSON (lossless, export_json.h), CSV (export_csv.h), vCard
// (export_vcard.h), iCalendar (export_ics.h) or an HTML page (export_html.h);
// the private dictionary for an input method (export_dictionary.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/files/file_system.h"
#include "base/lifetime/stop_requests.h"
#include "capture/export_csv.h"
#include "capture/export_dictionary.h"
#include "capture/export_events.h"

namespace velna::tools {

enum class ExportFormat { Json, Csv, Vcard, Ics, Html, Mozc, MsIme, Skk, Anthy };

// "json", "csv", "vcard", "ics", "html", "mozc", "msime", "skk" or
// "anthy"; none for any other name.
[[nodiscard]] std::optional<ExportFormat> exportFormatOf(std::string_view name);

// The dictionary format of an export format; none for the other formats.
[[nodiscard]] std::optional<DictionaryFormat> dictionaryFormatOf(ExportFormat format);

struct ExportOptions {
  ExportFormat format = ExportFormat::Json;
  bool byteOrderMark = false;  // CSV only
  // CSV and JSON: only the items of this block (export_csv.h, BlockEvents
  // in export_json.h); none: the whole capture.
  std::optional<OrganizerMode> block = std::nullopt;
  CsvEncoding encoding = CsvEncoding::Utf8;  // CSV only
  // iCalendar: every component's DTSTAMP, in seconds since 1970 (UTC).
  std::int64_t stampSeconds = 0;
  // iCalendar and the dictionaries: told each note on an item
  // (IcsExport::Note, DictionaryExport::Note); none: not told.
  std::function<void(std::string_view)> note = {};
  // The dictionaries: the entries' part of speech.
  PartOfSpeech partOfSpeech = PartOfSpeech::Noun;
};

struct ExportResult {
  // The capture's damage, which the output describes (JSON) or leaves out.
  std::optional<ExportDamage> damage;
  // A file that could not be read or written: "DOING NAME: reason"; empty
  // for a stop. An output that failed is the one told, whatever else ended
  // the decoding.
  std::optional<std::string> failure;
  // The dictionaries: the items left out or written in part, each told
  // through the note.
  long itemsLeftOut = 0;
  // A character the output's encoding cannot hold, with its item
  // (CsvOutput::refusal); the output is then not whole.
  std::optional<std::string> refusal = std::nullopt;
};

// Exports the capture at `capturePath` to `outputPath`, created through
// `files` ("-" is standard output) and synced and closed at the end (a
// named one). The caller that keeps an earlier file of that name until the
// export is whole gives a file system that replaces only at commit
// (ToolFileSystem) and commits when the result has no failure. CSV reads
// the capture twice.
[[nodiscard]] ExportResult exportCapture(FileSystem& files, const std::string& capturePath,
                                         const std::string& outputPath,
                                         const ExportOptions& options, const StopRequests& stops);

}  // namespace velna::tools
