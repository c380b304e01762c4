/*
 * Runs one export from start to end: it creates the output, decodes the capture into the sink of
 * the chosen format, finishes that sink and closes the output. The sinks write through one shared
 * ExportWriter, whose failure surfaces at the close. CSV needs its shape before its first row, so
 * it decodes the capture once to measure and again to write. Each decoding opens the capture anew.
 */
#include "capture/capture_export.h"

#include "capture/export_csv.h"
#include "capture/export_decoder.h"
#include "capture/export_dictionary.h"
#include "capture/export_html.h"
#include "capture/export_ics.h"
#include "capture/export_json.h"
#include "capture/export_vcard.h"
#include "capture/export_writer.h"
#include "capture/output_files.h"

namespace velna::tools {

namespace {

// One decoding of the capture into `sink`.
ExportResult decodeInto(FileSystem& files, const std::string& capturePath, ExportSink& sink,
                        const StopRequests& stops) {
  // Only damage and failure are filled in here; the refusal and the count of items left out come
  // from the sink, so the caller sets them afterwards.
  ExportResult result;
  Opened<InputFile> capture = files.openForReading(capturePath);
  if (capture.failure) {
    result.failure = describeFailure("opening", capturePath, *capture.failure);
    return result;
  }
  ExportDecodeResult decoded = decodeForExport(*capture.file, capturePath, sink, stops);
  result.damage = std::move(decoded.damage);
  result.failure = std::move(decoded.failure);
  return result;
}

}  // namespace

// The match is exact, so "JSON" gives none.
std::optional<ExportFormat> exportFormatOf(std::string_view name) {
  if (name == "json") return ExportFormat::Json;
  if (name == "csv") return ExportFormat::Csv;
  if (name == "vcard") return ExportFormat::Vcard;
  if (name == "ics") return ExportFormat::Ics;
  if (name == "html") return ExportFormat::Html;
  if (name == "mozc") return ExportFormat::Mozc;
  if (name == "msime") return ExportFormat::MsIme;
  if (name == "skk") return ExportFormat::Skk;
  if (name == "anthy") return ExportFormat::Anthy;
  return std::nullopt;
}

// Must give a value for each format that shares the dictionary case in exportCapture, which
// dereferences the result unchecked.
std::optional<DictionaryFormat> dictionaryFormatOf(ExportFormat format) {
  switch (format) {
    case ExportFormat::Mozc: return DictionaryFormat::Mozc;
    case ExportFormat::MsIme: return DictionaryFormat::MsIme;
    case ExportFormat::Skk: return DictionaryFormat::Skk;
    case ExportFormat::Anthy: return DictionaryFormat::Anthy;
    default: return std::nullopt;
  }
}

ExportResult exportCapture(FileSystem& files, const std::string& capturePath,
                           const std::string& outputPath, const ExportOptions& options,
                           const StopRequests& stops) {
  // Created (its name held) before the capture is first read, so that no
  // other writer of the name runs between this export's look and its rename.
  Opened<OutputFile> output = files.create(outputPath);
  if (output.failure) {
    return {std::nullopt, describeFailure("creating", outputPath, *output.failure)};
  }
  CsvShape shape;
  // Telephone merely fills the argument when no block was asked for; this shape is then fed no
  // events.
  BlockShape blockShape(options.block.value_or(OrganizerMode::Telephone));
  if (options.format == ExportFormat::Csv) {
    // The cast gives both branches a common type, since the two shapes are different classes.
    ExportSink& first = options.block ? static_cast<ExportSink&>(blockShape) : shape;
    ExportResult read = decodeInto(files, capturePath, first, stops);
    // A capture that fails in the measuring pass ends the export before a writer exists. Damage
    // alone does not stop it, and the second pass reports it again.
    if (read.failure) return read;
    shape.finish();
    blockShape.finish();
  }
  ExportWriter writer(*output.file);
  ExportResult result;
  switch (options.format) {
    case ExportFormat::Json: {
      JsonExport json(writer);
      if (options.block) {
        // The filter stands between the decoder and the JSON sink and passes on to the same
        // `json`, so finish below serves both branches.
        BlockEvents only(json, *options.block);
        result = decodeInto(files, capturePath, only, stops);
      } else {
        result = decodeInto(files, capturePath, json, stops);
      }
      json.finish();
      break;
    }
    case ExportFormat::Csv: {
      if (options.block) {
        BlockCsvExport csv(writer, blockShape, options.byteOrderMark, options.encoding);
        result = decodeInto(files, capturePath, csv, stops);
        csv.finish();
        // Taken after finish, and after decodeInto, whose result replaces the whole of `result`
        // and would wipe a refusal set earlier.
        result.refusal = csv.refusal();
        break;
      }
      CsvExport csv(writer, shape, options.byteOrderMark, options.encoding);
      result = decodeInto(files, capturePath, csv, stops);
      csv.finish();
      result.refusal = csv.refusal();
      break;
    }
    case ExportFormat::Vcard: {
      VcardExport vcard(writer);
      result = decodeInto(files, capturePath, vcard, stops);
      vcard.finish();
      break;
    }
    case ExportFormat::Ics: {
      // The stamp is converted once, so all components of the calendar carry the same time.
      IcsExport ics(writer, utcDateTime(options.stampSeconds), options.note);
      result = decodeInto(files, capturePath, ics, stops);
      ics.finish();
      break;
    }
    case ExportFormat::Html: {
      HtmlExport html(writer, capturePath);
      result = decodeInto(files, capturePath, html, stops);
      html.finish();
      break;
    }
    case ExportFormat::Mozc:
    case ExportFormat::MsIme:
    case ExportFormat::Skk:
    case ExportFormat::Anthy: {
      // The dereference holds because these four cases are exactly the formats that
      // dictionaryFormatOf maps.
      DictionaryExport dictionary(writer, *dictionaryFormatOf(options.format),
                                  options.partOfSpeech, options.note);
      result = decodeInto(files, capturePath, dictionary, stops);
      dictionary.finish();
      result.itemsLeftOut = dictionary.leftOut();
      break;
    }
  }
  // An output that failed is the failure told, whatever ended the decoding.
  const std::optional<FileFailure> failure = writer.close(outputPath != kStandardOutput);
  // Replaces a decoding failure already in the result, but leaves damage, refusal and the count as
  // they are.
  if (failure) result.failure = describeFailure("writing", outputPath, *failure);
  return result;
}

}  // namespace velna::tools
