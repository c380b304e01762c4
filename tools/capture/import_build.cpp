/*
 * Turns an input into a capture held in memory, adds it onto an old capture if asked, and only
 * then writes it out. buildImported drives this: readWhole or readFile gathers the input,
 * encodeWhole makes capture bytes of it, ontoCapture reads and checks the old capture, and a
 * single append writes the outcome. Text and JSON go straight to encodeInput; the other formats
 * are read into items, written as the text format and encoded from that. Trouble with the input's
 * content comes back as a refusal, trouble with files or the old capture as a failure.
 */
#include "capture/import_build.h"

#include <array>
#include <vector>

#include "backup/capture_check.h"
#include "base/text/shown_text.h"
#include "capture/content_lines.h"
#include "capture/import_dictionary.h"
#include "capture/import_ics.h"
#include "capture/import_onto.h"
#include "capture/import_vcard.h"
#include "capture/output_files.h"
#include "common/tool_files.h"

namespace velna::tools {

namespace {

struct Named {
  std::string_view name;
  InputFormat format;
};
constexpr std::array<Named, 8> kFormats{{{"text", InputFormat::Text},
                                         {"json", InputFormat::Json},
                                         {"vcard", InputFormat::Vcard},
                                         {"ics", InputFormat::Icalendar},
                                         {"mozc", InputFormat::Mozc},
                                         {"msime", InputFormat::Msime},
                                         {"skk", InputFormat::Skk},
                                         {"anthy", InputFormat::Anthy}}};

// With failure or tooLong set, bytes may hold just the part read so far, so callers test both
// before they use it.
struct Whole {
  std::string bytes;
  std::optional<std::string> failure;  // "reading NAME: reason"
  bool tooLong = false;
};

// `first` and the rest of `file`, at most kImportBytes.
Whole readWhole(std::string first, InputFile& file, const std::string& name) {
  Whole whole{std::move(first), std::nullopt, false};
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    // Tested before each read: an input of exactly kImportBytes (16777216) passes, as the next
    // read finds its end, while one byte more is caught on the next round without reading the
    // rest.
    if (whole.bytes.size() > kImportBytes) {
      whole.tooLong = true;
      return whole;
    }
    const InputFile::ReadResult got = file.read(buffer.data(), buffer.size());
    if (got.failure) {
      whole.failure = describeFailure("reading", name, *got.failure);
      return whole;
    }
    // A short read is not the end; only a count of zero is.
    if (got.count == 0) return whole;
    whole.bytes.append(buffer.data(), got.count);
  }
}

Whole readFile(FileSystem& files, const std::string& path) {
  Opened<InputFile> opened = files.openForReading(path);
  if (opened.failure) return {{}, describeFailure("opening", path, *opened.failure), false};
  return readWhole({}, *opened.file, path);
}

std::string tooLongReason() {
  return "the file is longer than " + std::to_string(kImportBytes / (1024 * 1024)) +
         " MiB, far more than an organizer holds";
}

// capture is of use only when result holds neither refusal nor failure, since the encoder may have
// handed over pieces before it stopped.
struct Encoded {
  std::string capture;
  BuildResult result;
};

// The input encoded into a capture held in memory; the notes of a vCard or
// iCalendar file go to `note` as they come.
Encoded encodeWhole(const std::string& bytes, const std::string& textPath, InputFormat format,
                    const BuildOptions& options) {
  Encoded encoded;
  // The empty optional tells the encoder that the piece was taken; appending to memory has no file
  // failure to report.
  const auto keep = [&](std::string_view piece) {
    encoded.capture += piece;
    return std::optional<std::string>();
  };
  if (!isImported(format)) {
    PrefixedInput input(bytes, nullptr);
    encoded.result = encodeInput(input, textPath, format == InputFormat::Json, keep, options);
    return encoded;
  }
  const std::string shown =
      textPath == kStandardOutput ? "standard input" : shownText(textPath, kShownPathCharacters);
  // options.note may be empty, but the readers call their note without testing it
  // (DictionaryReader does), so they get this wrapper, which is always callable. It puts name and
  // line before the text, as in "words.txt:12: ...".
  const ImportNote note = [&](int line, const std::string& text) {
    if (options.note) options.note(shown + ":" + std::to_string(line) + ": " + text);
  };
  ImportRead read = format == InputFormat::Vcard       ? readVcards(bytes, note)
                    : format == InputFormat::Icalendar ? readEvents(bytes, note)
                                                       : readDictionary(bytes, format, note);
  if (read.refusal) {
    encoded.result.refusal = std::move(read.refusal);
    return encoded;
  }
  // itemsText fills this with the input's line for each line of the text it makes, so that a
  // refusal can name a place in the user's own file.
  std::vector<int> lines;
  PrefixedInput input(itemsText(read.items, lines), nullptr);
  encoded.result = encodeInput(input, textPath, false, keep, options);
  if (encoded.result.refusal) {
    const std::size_t at = static_cast<std::size_t>(encoded.result.refusal->line) - 1;
    encoded.result.refusal->line = at < lines.size() ? lines[at] : 0;
  }
  return encoded;
}

// The old capture of --onto, whole and without damage; else the failure
// of its reading ("reading OLD.VEL: the capture is damaged ...").
Whole ontoCapture(FileSystem& files, const std::string& path) {
  Whole old = readFile(files, path);
  if (old.failure) return old;
  if (old.tooLong) {
    old.failure = "reading " + shownText(path, kShownPathCharacters) + ": " + tooLongReason();
    return old;
  }
  PrefixedInput input(old.bytes, nullptr);
  // Just the number of findings matters here, so the callback drops each one.
  const CheckSummary summary = checkCapture(input, [](const CheckFinding&) {});
  if (summary.damage > 0) {
    old.failure = "reading " + shownText(path, kShownPathCharacters) +
                  ": the capture is damaged (velna-capture check lists " +
                  std::to_string(summary.damage) +
                  (summary.damage == 1 ? " finding" : " findings") + "); nothing is added onto it";
  }
  return old;
}

}  // namespace

// Names match exactly, case included: "json" is found, "JSON" is not.
std::optional<InputFormat> inputFormatOf(std::string_view name) {
  for (const Named& named : kFormats) {
    if (named.name == name) return named.format;
  }
  return std::nullopt;
}

// Judges only the bytes it is given and strips mark and white space from its own view, so the
// caller's bytes stay whole for the readers. "\n {" gives first = 2 and then JSON.
InputFormat recognisedFormat(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return InputFormat::Msime;
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  // Nothing but white space, or nothing at all, ends here; front() below needs at least one byte.
  if (first == std::string_view::npos) return InputFormat::Text;
  bytes.remove_prefix(first);
  if (bytes.front() == '{') return InputFormat::Json;
  if (startsCaseless(bytes, "BEGIN:VCARD")) return InputFormat::Vcard;
  if (startsCaseless(bytes, "BEGIN:VCALENDAR")) return InputFormat::Icalendar;
  if (bytes.starts_with(";;")) return InputFormat::Skk;
  return InputFormat::Text;
}

// Written as an exclusion, so a format added to InputFormat counts as imported. Without a branch
// of its own in encodeWhole it goes to readDictionary, whose switch makes no entries for formats
// it does not list.
bool isImported(InputFormat format) {
  return format != InputFormat::Text && format != InputFormat::Json;
}

BuildResult buildImported(FileSystem& files, const std::string& textPath, std::string first,
                          InputFile* text, InputFormat format, OutputFile& capture,
                          const std::string& capturePath, const BuildOptions& options) {
  BuildResult result;
  // Without an open input, textPath is opened here and `first` is not used.
  const Whole input =
      text ? readWhole(std::move(first), *text, textPath) : readFile(files, textPath);
  if (input.failure) {
    result.failure = input.failure;
    return result;
  }
  if (input.tooLong) {
    result.refusal = EncodeError{0, tooLongReason()};
    return result;
  }
  // A refused input returns before the old capture is read, and nothing has been appended to the
  // output yet.
  Encoded encoded = encodeWhole(input.bytes, textPath, format, options);
  if (encoded.result.refusal || encoded.result.failure) return encoded.result;
  if (options.onto) {
    const Whole old = ontoCapture(files, *options.onto);
    if (old.failure) {
      result.failure = old.failure;
      return result;
    }
    OntoResult onto = addOnto(old.bytes, encoded.capture);
    encoded.capture = std::move(onto.capture);
    if (options.note) {
      options.note(std::to_string(onto.added) + (onto.added == 1 ? " item" : " items") +
                   " added onto " + shownText(*options.onto, kShownPathCharacters) + ", " +
                   std::to_string(onto.skipped) + " skipped (there already)");
    }
  }
  // The only write, made once encoding and adding have both succeeded; an earlier return leaves
  // the output without a byte from here.
  if (std::optional<FileFailure> f = capture.append(encoded.capture)) {
    result.failure = describeFailure("writing", capturePath, *f);
    return result;
  }
  // Taken after addOnto has replaced the capture, so with options.onto this is the size of the
  // combined capture.
  result.bytesWritten = encoded.capture.size();
  return result;
}

}  // namespace velna::tools
