/*
 * Turns a readable text or a JSON export into an organizer's capture, and hands the other formats,
 * and joins onto an existing capture, to buildImported. Each piece encoded here passes through
 * WholeCapture, which checks it before it reaches the output, while ScheduleDates follows the
 * items as they end and warns of unreadable dates. buildCapture takes the capture's name first,
 * then encodes a named file twice, once into an output that drops everything and once into the
 * capture; standard input gets a single pass.
 */
#include "capture/capture_build.h"

#include "backup/capture_check.h"
#include "base/text/shown_text.h"
#include "capture/capture_codes.h"
#include "capture/capture_json.h"
#include "capture/import_build.h"
#include "capture/output_files.h"
#include "capture/schedule_dates.h"
#include "common/line_reader.h"

namespace velna::tools {

namespace {

constexpr std::string_view kAddedEnd =
    "the text ends without a transfer end (finish); one is added at the end of the capture";

// The capture as it is written, checked as velna-capture check checks it:
// the first finding stops the pass.
class WholeCapture {
 public:
  // `checked`: false to write the capture as it comes, unchecked.
  explicit WholeCapture(bool checked)
      : checked_(checked), sink_([this](const CheckFinding& finding) { found(finding); }),
        checker_(sink_) {}

  // Passes the bytes to `out` once they are checked; a finding stops the
  // pass as a failure would (refusal() then tells it).
  template <typename Out>
  std::optional<std::string> write(std::string_view bytes, Out& out) {
    // The piece is checked before it is handed on, so one with a finding never reaches `out`,
    // though the pieces before it have. A finding and a failed output both come back as text;
    // callers ask refusal() to tell them apart.
    if (!checked_) return out(bytes);
    checker_.feed(bytes);
    if (refusal_) return *refusal_;
    return out(bytes);
  }
  // Whether the capture written so far ends as a restore needs.
  [[nodiscard]] bool ended() const {
    // An unchecked capture counts as ended, which keeps encodeText and encodeJson from adding a
    // transfer end to it.
    return !checked_ || checker_.summary().ending != CaptureEnding::None;
  }
  // The capture ends; false when the check finds something there.
  [[nodiscard]] bool finish() {
    if (!checked_) return true;
    (void)checker_.finish();
    return !refusal_;
  }
  [[nodiscard]] const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  void found(const CheckFinding& finding) {
    if (refusal_) return;
    refusal_ = "the capture would not pass velna-capture check: " + finding.message +
               " (at byte " + std::to_string(finding.offset) + " of the capture)";
  }

  bool checked_;
  // Holds `this`, so the object must not be copied or moved; declared before checker_, which is
  // constructed from it.
  FindingSink sink_;
  CaptureChecker checker_;
  std::optional<std::string> refusal_;
};

// Reads the date of each schedule item as it ends, and tells the items
// whose date cannot be read.
class ScheduleDates {
 public:
  explicit ScheduleDates(const BuildOptions& options) : options_(options) {}

  // The year is carried from item to item: after 1997/4/8, an item with 4/9 reads as 1997-04-09.
  // An unreadable item leaves year_ as it was, and a first item with no written year is warned of,
  // having none to take. Without a `warned` sink nothing is read, as the year serves the warnings
  // alone.
  void itemEnded(const EndedItem& item) {
    if (item.block != "schedule" || !options_.warned) return;
    const ScheduleReading reading = readScheduleDate(item.text, year_);
    if (reading.date) {
      year_ = reading.date->year;
      return;
    }
    options_.warned(item.line, item.item + ": no date can be read in '" + shownText(item.text) +
                                   "' (the organizer's own form: 1997年04月08日 10:00)");
  }

 private:
  const BuildOptions& options_;
  std::optional<int> year_;  // of the date read last
};

// One pass over the opened text; every piece of the capture goes to `out`,
// which returns a failure text to stop the pass.
template <typename Out>
BuildResult encodeText(InputFile& text, const std::string& textPath, Out out,
                       const BuildOptions& options) {
  BuildResult result;
  LineReader lines(text);
  RecordTextEncoder encoder;
  WholeCapture whole(!options.asWritten);
  ScheduleDates dates(options);
  encoder.onFitted(options.fitted);
  encoder.onItemEnd([&dates](const EndedItem& item) { dates.itemEnded(item); });
  std::string line;
  std::string records;
  for (;;) {
    const LineReader::Status status = lines.next(line);
    if (status == LineReader::Status::Failure) {
      result.failure = describeFailure("reading", textPath, *lines.failure());
      return result;
    }
    if (status == LineReader::Status::TooLong) {
      result.refusal = EncodeError{static_cast<int>(lines.lineNumber()), tooLongReason()};
      return result;
    }
    records.clear();
    result.refusal = status == LineReader::Status::Line ? encoder.addLine(line, records)
                                                        : encoder.finish(records);
    if (result.refusal) return result;
    const bool end = status == LineReader::Status::End;
    // Judged by the pieces already passed on, before this last one. The added end joins the same
    // string as the records of finish(), so it is checked and written with them.
    const bool addEnd = end && !whole.ended() && !whole.refusal();
    if (addEnd) encoder.endTransfer(records);
    if (std::optional<std::string> failure = whole.write(records, out)) {
      // Asked first, because write() returns a finding as a failure text too; otherwise a fault of
      // the text would be reported as a file error.
      if (whole.refusal()) {
        result.refusal = EncodeError{static_cast<int>(lines.lineNumber()), *whole.refusal()};
      } else {
        result.failure = std::move(failure);
      }
      return result;
    }
    result.bytesWritten += records.size();
    if (end) {
      // The check is closed only after the end record has gone through it, and the addition is
      // told only when nothing was found.
      if (!whole.finish()) {
        result.refusal = EncodeError{static_cast<int>(lines.lineNumber()), *whole.refusal()};
      } else if (addEnd && options.added) {
        options.added(kAddedEnd);
      }
      return result;
    }
  }
}

// The JSON export read back, in one pass as encodeText.
template <typename Out>
BuildResult encodeJson(InputFile& text, const std::string& textPath, Out out,
                       const BuildOptions& options) {
  BuildResult result;
  WholeCapture whole(!options.asWritten);
  const auto write = [&](std::string_view bytes) {
    std::optional<std::string> failure = whole.write(bytes, out);
    if (!failure) result.bytesWritten += bytes.size();
    return failure;
  };
  ScheduleDates dates(options);
  JsonBuildResult read = readJsonCapture(text, textPath, write, options.fitted,
                                         [&dates](const EndedItem& item) { dates.itemEnded(item); });
  // `write` gives a finding to the reader as a failure, so the check is asked before the reader's
  // own results are taken over.
  if (whole.refusal()) {
    result.refusal = EncodeError{read.line, *whole.refusal()};
    return result;
  }
  result.refusal = std::move(read.refusal);
  result.failure = std::move(read.failure);
  if (result.refusal || result.failure) return result;
  const bool addEnd = !whole.ended();
  if (addEnd) {
    // CR LF stands between records, not before the first: when the document gave no bytes, the end
    // record is the whole capture.
    std::string end = result.bytesWritten > 0 ? "\r\n" : "";
    std::string record;
    transferEndRecord(record);
    end += record;
    if (std::optional<std::string> failure = write(end)) {
      if (!whole.refusal()) result.failure = std::move(failure);
    }
  }
  // finish() runs even after a failed write, and a finding then replaces that failure, so the
  // result carries only one of them.
  if (!whole.finish() || whole.refusal()) {
    result.failure.reset();
    result.refusal = EncodeError{read.line, *whole.refusal()};
  } else if (addEnd && !result.failure && options.added) {
    options.added(kAddedEnd);
  }
  return result;
}

template <typename Out>
BuildResult encode(InputFile& text, const std::string& textPath, bool json, Out out,
                   const BuildOptions& options) {
  return json ? encodeJson(text, textPath, out, options)
              : encodeText(text, textPath, out, options);
}

template <typename Out>
BuildResult encodeFile(FileSystem& files, const std::string& textPath, bool json, Out out,
                       const BuildOptions& options) {
  // Opened anew on each call, which lets buildCapture read a named file from its start twice.
  Opened<InputFile> text = files.openForReading(textPath);
  if (text.failure) {
    return BuildResult{std::nullopt, describeFailure("opening", textPath, *text.failure), 0};
  }
  return encode(*text.file, textPath, json, out, options);
}

}  // namespace

BuildResult encodeInput(InputFile& text, const std::string& textPath, bool json,
                        const std::function<std::optional<std::string>(std::string_view)>& out,
                        const BuildOptions& options) {
  return encode(text, textPath, json, out, options);
}

BuildResult buildCapture(FileSystem& files, const std::string& textPath,
                         const std::string& capturePath, const BuildOptions& options) {
  const auto none = [](std::string_view) { return std::optional<std::string>(); };
  const bool fromStandardInput = textPath == kStandardOutput;
  Opened<InputFile> stream{nullptr, std::nullopt};
  FirstChunk first;
  if (fromStandardInput) {
    stream = files.openForReading(textPath);
    if (stream.failure) {
      return BuildResult{std::nullopt, describeFailure("opening", textPath, *stream.failure), 0};
    }
    // Standard input cannot be read again, so the chunk that shows the format is kept, to be put
    // back before the rest by PrefixedInput or handed to buildImported.
    first = readFirstChunk(*stream.file);
    if (first.failure) {
      return BuildResult{std::nullopt, describeFailure("reading", textPath, *first.failure), 0};
    }
  }
  // For a named file without `from`, Text is provisional: its content is looked at only once the
  // capture's name is held.
  InputFormat format = options.from.value_or(fromStandardInput ? recognisedFormat(first.bytes)
                                                                 : InputFormat::Text);
  // Taken before the text is read: the capture's name is this build's from
  // its first look at it to its rename, and a backup or another build of the
  // name meanwhile is refused.
  Opened<OutputFile> capture = files.create(capturePath);
  if (capture.failure) {
    return BuildResult{std::nullopt, describeFailure("creating", capturePath, *capture.failure), 0};
  }
  if (!fromStandardInput && !options.from) {
    Opened<InputFile> text = files.openForReading(textPath);
    // A failed opening is not told here: the format stays Text, and on that path encodeFile meets
    // the failure when it opens the file again.
    if (!text.failure) format = recognisedFormat(readFirstChunk(*text.file).bytes);
  }
  // `onto` sends even text and JSON this way. For a named file the chunk handed over is empty and
  // the stream null.
  if (isImported(format) || options.onto) {
    BuildResult built = buildImported(files, textPath, std::move(first.bytes), stream.file.get(),
                                      format, *capture.file, capturePath, options);
    if (std::optional<FileFailure> f = capture.file->close(); f && !built.failure) {
      built.failure = describeFailure("writing", capturePath, *f);
    }
    return built;
  }
  const bool json = format == InputFormat::Json;
  if (!fromStandardInput) {
    // Read first only to be refused: nothing is told.
    BuildOptions untold;
    // The one option carried over, since it decides what the check refuses: the first pass must
    // judge by the same rule as the second.
    untold.asWritten = options.asWritten;
    BuildResult checked = encodeFile(files, textPath, json, none, untold);
    if (checked.refusal || checked.failure) return checked;
  }
  const auto write = [&](std::string_view records) {
    std::optional<std::string> failure;
    if (std::optional<FileFailure> f = capture.file->append(records)) {
      failure = describeFailure("writing", capturePath, *f);
    }
    return failure;
  };
  BuildResult written;
  if (fromStandardInput) {
    // Taken before the bytes are moved away. After an empty first chunk no stream is passed, so
    // nothing further is read.
    const bool more = !first.bytes.empty();
    PrefixedInput text(std::move(first.bytes), more ? stream.file.get() : nullptr);
    written = encode(text, textPath, json, write, options);
  } else {
    written = encodeFile(files, textPath, json, write, options);
  }
  // Closed after a refusal or a failure as well; an earlier failure is kept over one from closing.
  if (std::optional<FileFailure> f = capture.file->close(); f && !written.failure) {
    written.failure = describeFailure("writing", capturePath, *f);
  }
  return written;
}

}  // namespace velna::tools
