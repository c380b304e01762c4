/*
 * Runs the commands list, check, diff, build and export, and turns what each one yields into
 * messages on standard error and an exit status. runCaptureTool parses the arguments up to the
 * command's name, finds the command in kCommands and parses the rest with that command's own
 * options. list, build and export write through a ToolFileSystem and call its commit only once the
 * work has ended without a failure, so an early return leaves an older output file in place. check
 * and diff show their results through a Report, which remembers a lost standard output until the
 * end. The stop requests are handed down to whatever may wait.
 */
#include "capture/commands.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "base/argument_convention.h"
#include "base/files/standard_streams.h"
#include "base/lifetime/program_end.h"
#include "base/lifetime/program_start.h"
#include "base/text/messages.h"
#include "base/text/shown_text.h"
#include "base/text/text_codec.h"
#include "base/text/texts.h"
#include "backup/backup_files.h"
#include "backup/backup_transfer.h"
#include "backup/capture_check.h"
#include "backup/mode_table.h"
#include "capture/capture_build.h"
#include "capture/capture_decoder.h"
#include "capture/capture_diff.h"
#include "capture/capture_export.h"
#include "capture/import_build.h"
#include "capture/listing_compare.h"
#include "capture/output_files.h"

namespace velna::tools {

namespace {

constexpr std::string_view kProgram = "velna-capture";

// The long names of these options are also the keys by which the commands look them up, as in
// parsed.last("output"), so a name changed here must be changed there too.
constexpr OptionSpec kOutputOption{"output", 'o', "FILE",
                                   trLater("list, build, export: write to FILE (- standard\n"
                                           "output); an older FILE is replaced only when it is complete")};
constexpr OptionSpec kUtf8Option{"utf8", 0, {},
                                 trLater("list: the listing in UTF-8, whatever the locale, also to FILE")};
constexpr OptionSpec kSjisOption{"sjis", 0, {},
                                 trLater("list: the listing's Shift-JIS bytes, also to standard output")};
constexpr OptionSpec kFormatOption{"format", 0, "FORMAT",
                                   trLater("export: json, csv, vcard, ics or html; mozc, msime, skk or\n"
                                           "anthy (the private dictionary for that input method)")};
constexpr OptionSpec kBomOption{"bom", 0, {}, trLater("export --format csv: start with a byte-order mark")};
constexpr OptionSpec kPosOption{"pos", 0, "WORD",
                                trLater("export --format mozc, msime, anthy: the entries' part of\n"
                                        "speech, 名詞 (the default), 固有名詞, 人名 or 地名")};
constexpr OptionSpec kFromOption{"from", 0, "FORMAT",
                                 trLater("build: the input is text, json, vcard, ics, mozc, msime,\n"
                                         "skk or anthy (else told by its content)")};
constexpr OptionSpec kOntoOption{"onto", 0, "OLD.VEL",
                                 trLater("build: add the items to the blocks of the capture OLD.VEL")};
constexpr OptionSpec kQuietOption{"quiet", 0, {},
                                  trLater("build: tell how many fields were fitted, not each")};
constexpr OptionSpec kAsWrittenOption{"as-written", 0, {},
                                      trLater("build: the capture as the text gives it, damage and\n"
                                              "all, without the check that it restores")};
constexpr OptionSpec kBlockOption{"block", 0, "KIND",
                                  trLater("export --format csv or json: only the items of one block\n"
                                          "(telephone, memo, dictionary, usercharacters, schedule,\n"
                                          "cards, calendar); its CSV names the columns for what it holds")};
constexpr OptionSpec kEncodingOption{"encoding", 0, "ENCODING",
                                     trLater("export --format csv: utf8 (the default) or sjis (CP932,\n"
                                             "which Excel in Japan opens directly)")};

// Options by command; the help shows them all.
constexpr std::array<OptionSpec, 3> kListOptions = {kOutputOption, kUtf8Option, kSjisOption};
// An option missing from its command's list is unknown to that command's parse, even when
// kAllOptions shows it in the help.
constexpr std::array<OptionSpec, 5> kBuildOptions = {kOutputOption, kFromOption, kOntoOption,
                                                     kQuietOption, kAsWrittenOption};
constexpr std::array<OptionSpec, 6> kExportOptions = {kOutputOption, kFormatOption, kBomOption,
                                                      kPosOption, kBlockOption, kEncodingOption};
// The lists above hold 3 + 5 + 6 = 14 entries, but --output is in three of them, which leaves 12
// here. A new option goes into its command's list and into this one, with both counts raised: a
// count too small does not compile, and one too large adds an empty option.
constexpr std::array<OptionSpec, 12> kAllOptions = {kOutputOption, kUtf8Option, kSjisOption,
                                                   kFormatOption, kBomOption, kPosOption,
                                                   kFromOption, kOntoOption, kQuietOption,
                                                   kAsWrittenOption, kBlockOption, kEncodingOption};
// For check and diff, and for the first parse, which reads only as far as the command's name.
constexpr std::array<OptionSpec, 0> kNoOptions = {};

// Only the list of options is made from a table. The command lines, the formats and the exit
// statuses are written out by hand, so a change to a command or to the status it returns has to be
// repeated here.
std::string usage() {
  return trLocal("usage: velna-capture list NAME.VEL [-o OUT.MON] [--utf8|--sjis]\n"
                 "       velna-capture check NAME.VEL\n"
                 "       velna-capture diff OLD.VEL NEW.VEL\n"
                 "       velna-capture build TEXT -o NAME.VEL [--from FORMAT] [--onto OLD.VEL]\n"
                 "                               [--quiet] [--as-written]\n"
                 "       velna-capture export NAME.VEL --format json|csv|vcard|ics|html [-o OUT] [--bom]\n"
                 "                            [--block KIND] [--encoding utf8|sjis]\n"
                 "       velna-capture export NAME.VEL --format mozc|msime|skk|anthy [-o OUT] [--pos WORD]\n"
                 "       velna-capture -h | --help | --version\n") +
         trLocal("Lists, checks, compares, builds and exports the captures (.VEL) of velna's backups.\n"
                 "Options may stand before or after the file names; - names standard input\n"
                 "or output. list and diff write to standard output, a pipe or a terminal,\n"
                 "in the locale's encoding (a listing's controls escaped on a terminal),\n"
                 "list -o FILE the backup's Shift-JIS bytes; export writes UTF-8.\n") +
         trLocal("export --format ics writes the schedule as iCalendar: one event per item\n"
                 "whose date is read, a to-do without a date (told on standard error) for\n"
                 "each other one; a marked item is in the category マーク付.\n") +
         trLocal("export --format mozc, msime, skk or anthy writes the private dictionary for\n"
                 "that input method (msime in UTF-16LE); an item it cannot hold is left out\n"
                 "and told on standard error.\n") +
         trLocal("export --block KIND writes one block: its CSV has the columns item, marked,\n"
                 "then what the block holds (name, reading, telephone, postal code, address,\n"
                 "...; a schedule's date and time in ISO 8601), its JSON that block alone,\n"
                 "without the end of the capture. --encoding sjis refuses a character that\n"
                 "CP932 cannot hold, naming its item and code point.\n") +
         "\n" + optionsHelp(kAllOptions) + "\n" +
         trLocal("Exit status: 0 list: completed, check: whole, diff: equal, build, export: written;\n"
                 "1 list: another ending, check: findings, diff: differ, build: refused,\n"
                 "export: damaged, or dictionary items left out or written in part;\n"
                 "2 a file cannot be read or written, bad arguments;\n"
                 "3 standard output cannot be written;\n") +
         trLocal(outputStopStatusHelp());
}

// A message of the tool on standard error: "velna-capture: " and the text.
// Standard error is the last place to report to; its own failure is not.
void complain(std::string_view text) {
  // The line is put together first, so that it goes out in one fwrite.
  const std::string line = std::string(kProgram) + ": " + std::string(text) + "\n";
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
}

// "velna-capture: WHAT (LOCATION)", status 2.
int failed(std::string_view what, std::string_view location) {
  // Filling a translated pattern, instead of joining the pieces, lets a translation change their
  // order and the brackets.
  complain(fill(trLocal("%1 (%2)"), {what, location}));
  return kStatusFailed;
}

// Whether a failure's location ("DOING NAME: reason") is of a file read.
bool readingFailed(std::string_view location) {
  // The test relies on the untranslated first word of a location, such as the "opening" that the
  // commands give to describeFailure. If that word were translated or changed, a capture that
  // cannot be read would be reported as an output that cannot be written, perhaps with another
  // status.
  return location.starts_with("opening ") || location.starts_with("reading ");
}

// A failure of the command's output, which is standard output when
// `output` is "-": "velna-capture: WHAT (LOCATION)", status 2, or
// kStatusStandardOutputFailed for standard output. Standard output that a
// stop request ended (its write waited, or was still to come) is no failure
// of the output: the stop is told, "velna-capture: stopped by SIGTERM
// (writing standard output)", with 128 + the signal's number. A break the
// decoding has honoured already still tells its signal.
int outputFailed(std::string_view what, std::string_view location, std::string_view output,
                 const StopRequests& stops) {
  // Read once, so that the test and the signal named in the message rest on the same request.
  const StopRequest request = stops.pending();
  if (output == kStandardOutput && (request != StopRequest::None || stops.signalNumber() != 0)) {
    // For SIGTERM, number 15, the status is 128 + 15 = 143, which is also what a shell reports for
    // a program that the signal ended.
    const int signal = stopSignal(request, stops.signalNumber());
    complain(fill(trLocal("stopped by %1 (writing standard output)"), {signalName(signal)}));
    return kStatusSignalBase + signal;
  }
  // A file named with -o always comes here, even when a stop was asked for, and gives status 2.
  // Standard output gets its own status, so that a script can tell a lost report from a bad file.
  complain(fill(trLocal("%1 (%2)"), {what, location}));
  return output == kStandardOutput ? kStatusStandardOutputFailed : kStatusFailed;
}

// For texts kept in Shift-JIS, such as the outcome messages, which have to be converted before
// they join a line in the locale's encoding.
std::string local(std::string_view shiftJis) { return TextCodec::forLocale().toOutside(shiftJis); }

// Returns the status so that a command can report and leave in one statement. partOfSpeech, which
// returns no status, discards it, and its caller returns kStatusFailed itself.
int usageError(std::string_view problem) {
  const std::string text = refusalText(kProgram, problem);
  (void)std::fwrite(text.data(), 1, text.size(), stderr);
  return kStatusFailed;
}

// What a command shows on standard output, written as it comes; the first
// failure stops the writing and is reported once, at the end. A write that
// waits ends at a stop request of `stops`, which must outlive the report.
class Report {
 public:
  // The stop requests are given to the output file as well as kept: the file needs them to end a
  // waiting write, and finish needs them to tell a stop from a failure.
  explicit Report(const StopRequests& stops) : stops_(stops), out_(standardOutputFile(&stops)) {}
  void write(std::string_view text) {
    if (!failure_) failure_ = out_->append(text);
  }
  // The command's status, or kStatusStandardOutputFailed when the report
  // was lost.
  [[nodiscard]] int finish(int status) {
    // A failure that shows only at the close loses the report as much as a failed write does.
    // After a failed write the close is passed over, so the first failure is the one told.
    if (!failure_) failure_ = out_->close();
    if (!failure_) return status;
    // The command's own status is given up here: a check with findings whose report was lost does
    // not return 1, since the reader never saw the findings.
    return outputFailed(trLocal("cannot write the report"), describeFailure("writing", kStandardOutput, *failure_),
                        kStandardOutput, stops_);
  }

 private:
  const StopRequests& stops_;
  std::unique_ptr<OutputFile> out_;
  std::optional<FileFailure> failure_;
};

// True when both names lead to one existing file: writing the one would
// destroy the other while it is read.
bool sameFile(const std::string& input, const std::string& output) {
  std::error_code error;
  // equivalent compares the files themselves, so a link or another spelling of the path is
  // noticed. With the error argument it returns false instead of throwing when a file does not
  // exist, which lets a new output name through. "-" is left out because it stands for a stream,
  // not for a file of that name.
  return input != kStandardOutput && output != kStandardOutput &&
         std::filesystem::equivalent(input, output, error);
}

// For names that are read: "-" becomes the words for standard input. Messages about an output that
// is the input itself call shownText directly.
std::string shownPath(const std::string& path) {
  return path == kStandardOutput ? trLocal("standard input")
                                 : shownText(path, kShownPathCharacters);
}

std::string endOfCaptureText(const std::string& path, const DecodeEnd& end) {
  // The position is the number of characters read, so a capture of 500 bytes that stops short is
  // told as ending at byte 500.
  return fill(end.insideRecord ? trLocal("%1: the capture ends at byte %2 inside a record, where a "
                                         "backup would still wait for the organizer")
                               : trLocal("%1: the capture ends at byte %2 between records, where a "
                                         "backup would still wait for the organizer"),
              {shownPath(path), std::to_string(end.charactersRead)});
}

// A decoding that failed: a file of it (the listing written to `output`),
// a break or a termination.
int decodeFailed(const DecodeEnd& end, std::string_view output, const StopRequests& stops) {
  const std::string location = reportLocation(end.report);
  // An empty location means that no file failed: the decoding was stopped. There is no name or
  // reason to show, and the status is still that of a failure.
  if (location.empty()) {
    complain(trLocal("stopped"));
    return kStatusFailed;
  }
  // The decoding reads the capture and writes the listing, and its report holds one location for
  // either. The first word decides which of the two is blamed, and only the listing can lead to
  // the status for standard output.
  if (readingFailed(location)) return failed(trLocal("cannot read the capture"), location);
  return outputFailed(trLocal("cannot write the listing"), location, output, stops);
}

// The last of --utf8 and --sjis given.
ListingFlag listingFlag(const ParsedArguments& parsed) {
  // Searched from the end, so --utf8 --sjis gives Shift-JIS and --sjis --utf8 gives UTF-8. Giving
  // both is not refused.
  for (auto given = parsed.options.rbegin(); given != parsed.options.rend(); ++given) {
    if (given->name == kUtf8Option.name) return ListingFlag::Utf8;
    if (given->name == kSjisOption.name) return ListingFlag::ShiftJis;
  }
  return ListingFlag::None;
}

int runList(const ParsedArguments& parsed, const StopRequests& stops) {
  if (parsed.operands.size() != 1) return usageError(trLocal("list takes one capture"));
  const std::string& path = parsed.operands[0];
  const std::optional<std::string> output = parsed.last("output");
  // Asked before anything is opened: otherwise the commit at the end would put the listing in the
  // place of the capture it was made from.
  if (output && sameFile(path, *output)) {
    complain(fill(trLocal("%1: is the capture itself; not overwritten"),
                  {shownText(*output, kShownPathCharacters)}));
    return kStatusFailed;
  }

  // Must live until the commit below, since the converting file system only wraps it and the
  // listing is put in place through it.
  ToolFileSystem disk(&stops);
  Opened<InputFile> capture = disk.openForReading(path);
  if (capture.failure) {
    return failed(trLocal("cannot read the capture"), describeFailure("opening", path, *capture.failure));
  }
  // No -o and -o - mean the same: the listing goes to standard output.
  const bool toStandardOutput = !output || *output == kStandardOutput;
  // The terminal is asked about only when the listing goes there; with -o FILE a terminal on
  // standard output must not cause controls to be escaped in the file.
  const ListingForm form =
      listingForm(listingFlag(parsed), toStandardOutput, toStandardOutput && standardOutputIsTerminal());
  ConvertingFileSystem converting(
      disk, form.encoding == ListingForm::Encoding::Utf8 ? TextCodec::utf8() : TextCodec::forLocale(),
      form.escaped ? ConvertingFileSystem::Shown::ForTerminal : ConvertingFileSystem::Shown::AsConverted);
  // The listing is made in Shift-JIS, so that form goes straight to the disk and the other forms
  // pass through the converter. The cast gives both branches one type, as the two classes are
  // related only through FileSystem.
  FileSystem& listingFiles = form.encoding == ListingForm::Encoding::ShiftJis
                                 ? static_cast<FileSystem&>(disk)
                                 : converting;
  const DecodeEnd end = decodeCapture(*capture.file, path, listingFiles,
                                      output.value_or(kStandardOutput), stops);
  // Returns before the commit, so a listing cut short by a failure does not replace an older one.
  if (end.kind == DecodeEnd::Kind::Failure) {
    return decodeFailed(end, output.value_or(kStandardOutput), stops);
  }
  // Committed before the ending is judged: a capture that stops early or holds a failed transfer
  // still gets its listing, and only the status, 1, tells the difference.
  if (std::optional<ReplacingFileSystem::CommitFailure> failure = disk.commit()) {
    return failed(trLocal("cannot write the listing"),
                  describeFailure("replacing", failure->path, failure->failure));
  }
  if (end.kind == DecodeEnd::Kind::EndOfCapture) {
    complain(endOfCaptureText(path, end));
    return kStatusFound;
  }
  // Told for a completed transfer too, and on standard error, so that it does not mix with a
  // listing on standard output.
  const std::string message = local(outcomeMessage(end.outcome)) + "\n";
  (void)std::fwrite(message.data(), 1, message.size(), stderr);
  return end.outcome == TransferOutcome::Completed ? kStatusClean : kStatusFound;
}

std::string_view endingName(CaptureEnding ending) {
  switch (ending) {
    case CaptureEnding::TransferEnd: return "transfer end";
    case CaptureEnding::Calendar: return "calendar";
    case CaptureEnding::OrganizerStop: return "organizer's stop";
    case CaptureEnding::None: return "none";
  }
  // Reached only by a value outside the enumeration.
  return "none";
}

// The number of findings comes as an argument because summary.findings does not count the one
// about the listing beside the capture.
std::string summaryText(const std::string& path, const CheckSummary& summary, long findings) {
  std::string text = shownPath(path) + ": " + std::to_string(summary.size) + " bytes\nblocks:";
  for (const ModeRow& row : kModeTable) {
    text += ' ';
    text += row.name;
    text += ' ';
    // The mode's number is the index into the counts, so the array needs a place for the mode of
    // each row in kModeTable.
    text += std::to_string(summary.blocks[static_cast<std::size_t>(row.mode)]);
  }
  text += "\nitems: " + std::to_string(summary.items) + " (" +
          std::to_string(summary.markedItems) + " marked)\nfields: " +
          std::to_string(summary.fields) + "\nends with: " + std::string(endingName(summary.ending)) +
          "\nfindings: " + std::to_string(findings) + "\n";
  return text;
}

// What is wrong with the listing beside a capture NAME.VEL: NAME.MON that
// is not the capture's listing, or none where NAME.MON.part is left (a
// backup that ended between putting its capture and its listing in place).
std::optional<std::string> listingFinding(FileSystem& files, const std::string& path,
                                          const StopRequests& stops) {
  // Without a listing name that belongs to the path there is nothing to compare, and so no
  // finding.
  const std::optional<std::string> listing = listingBeside(path);
  if (!listing) return std::nullopt;
  const std::string shown = shownPath(*listing);
  // Made once for the findings that a new listing would settle; the one for a listing that could
  // not be compared goes without this advice.
  const std::string rebuild =
      fill(trLocal("; velna-capture list %1 -o %2 writes it anew"), {shownPath(path), shown});
  if (!files.openForReading(*listing).file) {
    const std::string part = partialNameFor(files, *listing);
    // A capture that merely has no listing is in order. Only a partial listing left beside it
    // makes the absence a finding.
    if (!files.openForReading(part).file) return std::nullopt;
    return fill(trLocal("%1 is missing, and %2 is left by a backup that ended before its listing was "
                        "in place"),
                {shown, shownPath(part)}) +
           rebuild;
  }
  const ListingComparison comparison = compareListing(files, path, *listing, stops);
  switch (comparison.result) {
    case ListingComparison::Result::Same: return std::nullopt;
    case ListingComparison::Result::Differs:
      return fill(trLocal("%1 is not the listing of this capture (they differ from byte %2)"),
                  {shown, std::to_string(comparison.offset)}) +
             rebuild;
    // Not a failure of the command: the capture itself was read, so this counts as one finding and
    // check ends with status 1, not 2.
    case ListingComparison::Result::Unreadable:
      return fill(trLocal("%1 could not be compared (%2)"), {shown, comparison.failure.value_or("")});
  }
  return std::nullopt;
}

int runCheck(const ParsedArguments& parsed, const StopRequests& stops) {
  if (parsed.operands.size() != 1) return usageError(trLocal("check takes one capture"));
  const std::string& path = parsed.operands[0];

  ToolFileSystem disk(&stops);
  Opened<InputFile> capture = disk.openForReading(path);
  if (capture.failure) {
    return failed(trLocal("cannot read the capture"), describeFailure("opening", path, *capture.failure));
  }
  Report report(stops);
  const std::string name = shownPath(path);
  // Findings are written while the capture is still being read, so those before a read failure are
  // shown. A finding at byte 120 of a.VEL starts with "a.VEL:120: ".
  const CheckSummary summary = checkCapture(*capture.file, [&](const CheckFinding& finding) {
    report.write(name + ":" + std::to_string(finding.offset) + ": " + finding.message + "\n");
  });
  if (summary.failure) {
    (void)report.finish(kStatusFailed);
    // The report is closed first, its status discarded, so that the findings written so far go
    // out; the read failure then decides the status, and no summary follows, as its counts would
    // cover only part of the capture.
    return failed(trLocal("cannot read the capture"), describeFailure("reading", path, *summary.failure));
  }
  // Done after the check has read the capture to its end, because the comparison is given the
  // path, not the open file.
  const std::optional<std::string> listing = listingFinding(disk, path, stops);
  if (listing) report.write(name + ": " + *listing + "\n");
  // Two findings in the capture and a listing that differs make 3. The status is that of a clean
  // capture only when this sum is 0.
  const long findings = summary.findings + (listing ? 1 : 0);
  report.write(summaryText(path, summary, findings));
  return report.finish(findings == 0 ? kStatusClean : kStatusFound);
}

// Unlike list, diff says nothing of a transfer that completed; only endings that may explain a
// difference are told.
void noteEnding(const std::string& path, const DecodeEnd& end) {
  if (end.kind == DecodeEnd::Kind::EndOfCapture) {
    complain(endOfCaptureText(path, end));
  } else if (end.outcome != TransferOutcome::Completed) {
    complain(shownPath(path) + ": " + local(outcomeMessage(end.outcome)));
  }
}

int runDiff(const ParsedArguments& parsed, const StopRequests& stops) {
  if (parsed.operands.size() != 2) return usageError(trLocal("diff takes two captures"));
  const std::string& oldPath = parsed.operands[0];
  const std::string& newPath = parsed.operands[1];
  // Standard input can be read through only once, so it cannot serve as both captures.
  if (oldPath == kStandardOutput && newPath == kStandardOutput) {
    return usageError(trLocal("diff reads standard input for one capture only"));
  }

  ToolFileSystem disk(&stops);
  const CaptureDiff diff = diffCaptures(disk, oldPath, newPath, stops);
  if (diff.failure) {
    // A failure with an empty text is a stop, not a file that could not be read. It has to be told
    // apart first, or the message would end in empty brackets.
    if (diff.failure->empty()) {
      complain(trLocal("stopped"));
      return kStatusFailed;
    }
    return failed(trLocal("cannot read the capture"), *diff.failure);
  }
  // Endings go to standard error and leave the status alone: two captures that both break off but
  // whose blocks agree still count as equal.
  noteEnding(oldPath, diff.oldEnd);
  noteEnding(newPath, diff.newEnd);
  Report report(stops);
  // The same differences are written for a person at a terminal or for a file or pipe;
  // differenceText takes the choice together with the locale's encoding.
  const DiffOutput to = standardOutputIsTerminal() ? DiffOutput::Terminal : DiffOutput::File;
  for (const BlockDifference& block : diff.blocks) {
    report.write(differenceText(block, TextCodec::forLocale(), to));
  }
  return report.finish(diff.blocks.empty() ? kStatusClean : kStatusFound);
}

int runBuild(const ParsedArguments& parsed, const StopRequests& stops) {
  if (parsed.operands.size() != 1) return usageError(trLocal("build takes one text file"));
  const std::optional<std::string> output = parsed.last("output");
  // Unlike list and export, build does not fall back to standard output when -o is missing; it has
  // to be asked for with -o -.
  if (!output) return usageError(trLocal("build needs -o NAME.VEL"));
  const std::string& textPath = parsed.operands[0];
  if (sameFile(textPath, *output)) {
    complain(fill(trLocal("%1: is the text itself; not overwritten"), {shownText(*output, kShownPathCharacters)}));
    return kStatusFailed;
  }

  BuildOptions options;
  if (const std::optional<std::string> from = parsed.last("from")) {
    // Without --from this stays empty, and the format is told by the content. A name that is not
    // known is refused here, before it could pass for that case.
    options.from = inputFormatOf(*from);
    if (!options.from) {
      return usageError(
          fill(trLocal("unknown format '%1' (text, json, vcard, ics, mozc, msime, skk or anthy)"),
               {shownText(*from)}));
    }
  }
  options.onto = parsed.last("onto");
  // sameFile is false whenever a name is "-", so standard input given for both the text and
  // OLD.VEL needs the second test.
  if (options.onto && (sameFile(textPath, *options.onto) ||
                       (*options.onto == kStandardOutput && textPath == kStandardOutput))) {
    return usageError(trLocal("build --onto names the input itself"));
  }
  options.note = [](const std::string& note) { complain(note); };
  // Each field fitted to what the organizer holds is told, or with
  // --quiet only their number at the end.
  const bool quiet = parsed.has("quiet");
  std::size_t fittedFields = 0;
  std::size_t fittedCharacters = 0;
  options.asWritten = parsed.has("as-written");
  // This and the callbacks below hold references to locals of this function, so they may be called
  // only while it runs, as they are during buildCapture.
  options.fitted = [&](const FittedField& field) {
    // Counted with or without --quiet, though only --quiet shows the totals. A field with three
    // changes adds 1 to the fields and 3 to the characters.
    ++fittedFields;
    fittedCharacters += field.changes;
    if (quiet) return;
    // substr(2) drops the first two characters of the kind's words. Words shorter than that would
    // make it throw, so a new kind needs at least two characters there.
    complain(shownPath(textPath) + ":" + std::to_string(field.line) + ": " + field.item + ", " +
             std::string(fieldKindWords(field.kind)).substr(2) + ": " +
             changeText(field.given, field.fitted));
  };
  options.added = [&](std::string_view what) {
    complain(shownPath(*output) + ": " + std::string(what));
  };
  options.warned = [&](int line, std::string_view what) {
    complain(shownPath(textPath) + ":" + std::to_string(line) + ": warning: " + std::string(what));
  };

  ToolFileSystem disk(&stops);
  const BuildResult result = buildCapture(disk, textPath, *output, options);
  // A refused text is the input's fault and gives status 1, while files that fail give 2. It
  // returns before the commit and before the --quiet totals.
  if (result.refusal) {
    // A line of 0 means that the refusal belongs to no single line, so the message names only the
    // file: "a.txt: reason" instead of "a.txt:12: reason".
    const int line = result.refusal->line;
    complain(line > 0 ? fill(trLocal("the text is refused (reading %1:%2: %3)"),
                             {shownPath(textPath), std::to_string(line), result.refusal->reason})
                      : fill(trLocal("the text is refused (reading %1: %2)"),
                             {shownPath(textPath), result.refusal->reason}));
    return kStatusFound;
  }
  // Two fields with 3 and 1 changes give "4 characters fitted in 2 fields". The two halves are
  // filled separately because each has its own plural. This comes before the failure is looked at,
  // so the totals are told even when the capture could not be written.
  if (quiet && fittedFields > 0) {
    complain(shownPath(textPath) + ": " +
             fill(trnLocal("%1 character fitted", "%1 characters fitted", fittedCharacters),
                  {std::to_string(fittedCharacters)}) +
             fill(trnLocal(" in %1 field", " in %1 fields", fittedFields),
                  {std::to_string(fittedFields)}));
  }
  if (result.failure) {
    // build reads files and writes one, and the location tells which side failed; only the
    // output's side can be a stop or a lost standard output.
    if (readingFailed(*result.failure)) return failed(trLocal("cannot build the capture"), *result.failure);
    return outputFailed(trLocal("cannot build the capture"), *result.failure, *output, stops);
  }
  if (std::optional<ReplacingFileSystem::CommitFailure> failure = disk.commit()) {
    return failed(trLocal("cannot build the capture"),
                  describeFailure("replacing", failure->path, failure->failure));
  }
  return kStatusClean;
}

// The DTSTAMP of a calendar: SOURCE_DATE_EPOCH where it holds a number of
// seconds (as reproducible builds set it, so that an export can be made
// again byte for byte), else the time of the export, which is when the
// calendar is made from what the organizer held.
std::int64_t calendarStampSeconds() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    const std::string_view digits(epoch);
    // Twelve digits are at most 999999999999, which fits a long long, so stoll cannot throw. An
    // empty value, a sign, a space or a longer number falls through to the clock instead of being
    // refused.
    if (!digits.empty() && digits.size() <= 12 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::stoll(std::string(digits));
    }
  }
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The part of speech export --pos gives for `format` (名詞 without it); none,
// the refusal told, for a name outside the table or a format without it.
std::optional<PartOfSpeech> partOfSpeech(const ParsedArguments& parsed, ExportFormat format) {
  const std::optional<std::string> name = parsed.last("pos");
  // Given for formats without parts of speech as well, so that an empty result can only mean that
  // a refusal was told.
  if (!name) return PartOfSpeech::Noun;
  const std::optional<DictionaryFormat> dictionary = dictionaryFormatOf(format);
  // Refused rather than ignored: the first test catches formats that are no dictionary, such as
  // csv, and the second SKK.
  if (!dictionary || *dictionary == DictionaryFormat::Skk) {
    (void)usageError(trLocal("export --pos is for --format mozc, msime and anthy only "
                             "(SKK's dictionaries hold no part of speech)"));
    return std::nullopt;
  }
  const std::optional<PartOfSpeech> part = partOfSpeechOf(*name);
  if (!part) {
    (void)usageError(fill(trLocal("unknown part of speech '%1' (名詞, 固有名詞, 人名 or 地名)"),
                          {shownText(*name)}));
    return std::nullopt;
  }
  // A word can be in the table and still not exist in the chosen format: --pos 固有名詞 is taken for
  // mozc but refused for anthy.
  if (!holdsPartOfSpeech(*dictionary, *part)) {
    (void)usageError(fill(trLocal("Anthy has no part of speech %1 (名詞, 人名 or 地名)"),
                          {std::string(partOfSpeechName(*part))}));
    return std::nullopt;
  }
  return part;
}

int runExport(const ParsedArguments& parsed, const StopRequests& stops) {
  if (parsed.operands.size() != 1) return usageError(trLocal("export takes one capture"));
  const std::optional<std::string> formatName = parsed.last("format");
  if (!formatName) {
    return usageError(trLocal("export needs --format json, csv, vcard, ics, html, mozc, msime, skk or anthy"));
  }
  const std::optional<ExportFormat> format = exportFormatOf(*formatName);
  if (!format) {
    return usageError(fill(trLocal("unknown format \'%1\' (json, csv, vcard, ics, html, mozc, msime, skk or anthy)"), {shownText(*formatName)}));
  }
  // A byte-order mark is for spreadsheet programs; vCard importers take it
  // for part of BEGIN:VCARD and JSON readers refuse it.
  if (parsed.has("bom") && *format != ExportFormat::Csv) {
    return usageError(
        trLocal("export --bom is for --format csv only (a byte-order mark breaks vCard and JSON readers)"));
  }
  // Checked along with the other arguments, before any file is opened. The message has been
  // written by then, so only the status is left to return.
  const std::optional<PartOfSpeech> part = partOfSpeech(parsed, *format);
  if (!part) return kStatusFailed;
  // Left empty, the export covers all blocks of the capture.
  std::optional<OrganizerMode> block;
  if (const std::optional<std::string> kind = parsed.last("block")) {
    if (*format != ExportFormat::Csv && *format != ExportFormat::Json) {
      return usageError(trLocal("export --block is for --format csv or json only"));
    }
    const ModeRow* row = modeRowNamed(*kind);
    if (row == nullptr) {
      return usageError(fill(trLocal("unknown block '%1' (telephone, memo, dictionary, usercharacters, "
                                     "schedule, cards, calendar)"),
                             {shownText(*kind)}));
    }
    block = row->mode;
  }
  CsvEncoding encoding = CsvEncoding::Utf8;
  if (const std::optional<std::string> name = parsed.last("encoding")) {
    if (*format != ExportFormat::Csv) {
      return usageError(trLocal("export --encoding is for --format csv only"));
    }
    // Only sjis changes the encoding, and utf8 merely confirms the default; any other name is
    // refused.
    if (*name == "sjis") {
      encoding = CsvEncoding::Cp932;
    } else if (*name != "utf8") {
      return usageError(fill(trLocal("unknown encoding '%1' (utf8 or sjis)"), {shownText(*name)}));
    }
  }
  // Possible only after --encoding has been read. Both options are valid for csv on their own, so
  // the earlier tests let the pair through.
  if (encoding == CsvEncoding::Cp932 && parsed.has("bom")) {
    return usageError(trLocal("export --bom is for UTF-8: CP932 has no byte-order mark"));
  }
  const std::string& path = parsed.operands[0];
  // The CSV export reads its capture twice (the columns first, then the rows).
  if (*format == ExportFormat::Csv && path == kStandardOutput) {
    return usageError(trLocal("export --format csv reads its capture twice: name a file, not standard input"));
  }
  // The default is filled in here, so that the tests and messages below treat a missing -o and -o
  // - alike.
  const std::string output = parsed.last("output").value_or(kStandardOutput);
  if (sameFile(path, output)) {
    complain(fill(trLocal("%1: is the capture itself; not overwritten"),
                  {shownText(output, kShownPathCharacters)}));
    return kStatusFailed;
  }

  ToolFileSystem disk(&stops);
  ExportOptions options{*format, parsed.has("bom")};
  options.block = block;
  options.encoding = encoding;
  // Worked out for every format, though it is meant for the DTSTAMP of a calendar.
  options.stampSeconds = calendarStampSeconds();
  options.note = [](std::string_view note) { complain(note); };
  options.partOfSpeech = *part;
  const ExportResult result = exportCapture(disk, path, output, options, stops);
  if (result.failure) {
    // As in diff, an empty failure is a stop and has no location to show.
    if (result.failure->empty()) {
      complain(trLocal("stopped"));
      return kStatusFailed;
    }
    if (readingFailed(*result.failure)) return failed(trLocal("cannot export the capture"), *result.failure);
    return outputFailed(trLocal("cannot export the capture"), *result.failure, output, stops);
  }
  // Unlike a text refused by build, which gives 1, a refused export gives 2 and leaves the output
  // uncommitted.
  if (result.refusal) {
    complain(trLocal("cannot export the capture") + ": " + *result.refusal);
    return kStatusFailed;
  }
  // Committed before damage is looked at: what could be exported from a damaged capture is kept,
  // and status 1 tells that it may not be complete.
  if (std::optional<ReplacingFileSystem::CommitFailure> failure = disk.commit()) {
    return failed(trLocal("cannot export the capture"),
                  describeFailure("replacing", failure->path, failure->failure));
  }
  if (result.damage) {
    complain(shownText(path, kShownPathCharacters) + ":" + std::to_string(result.damage->offset) +
             ": " + result.damage->message +
             " (" + result.damage->kind + ")");
    return kStatusFound;
  }
  // The file is in place either way; status 1 lets a script notice that a dictionary lacks some
  // items.
  return result.itemsLeftOut > 0 ? kStatusFound : kStatusClean;
}

// The commands: each with its options; `run` gets what the table parsed.
struct Command {
  std::string_view name;
  // A view of one of the option arrays above, which are constants at namespace scope and so
  // outlive it.
  std::span<const OptionSpec> options;
  int (*run)(const ParsedArguments& parsed, const StopRequests& stops);
};

// A new command needs a row here, a higher count and its line in usage(). The names are compared
// exactly, case included.
constexpr std::array<Command, 5> kCommands = {{
    {"list", kListOptions, runList},
    {"check", kNoOptions, runCheck},
    {"diff", kNoOptions, runDiff},
    {"build", kBuildOptions, runBuild},
    {"export", kExportOptions, runExport},
}};

// -h/--help and --version, wherever they stand, are answered here.
std::optional<int> answered(const ParsedArguments& parsed, const StopRequests& stops) {
  // An empty result means that the arguments are in order and the caller goes on; a status means
  // that the program is done. It is called after each of the two parses, so velna-capture --help
  // and velna-capture list --help give the same text.
  switch (parsed.request) {
    case ArgumentsRequest::Help: {
      Report report(stops);
      report.write(usage());
      return report.finish(kStatusClean);
    }
    case ArgumentsRequest::Version: {
      Report report(stops);
      report.write(versionLine(kProgram));
      return report.finish(kStatusClean);
    }
    case ArgumentsRequest::Refuse: return usageError(parsed.problem);
    case ArgumentsRequest::Run: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

int runCaptureTool(const std::vector<std::string>& args, const StopRequests& stops) {
  // Stopping at the first operand leaves the command's own options unjudged: for "list a.VEL -o
  // b.MON" the operands are all four words, and -o is first looked up in the second parse, among
  // the options of list.
  const ParsedArguments top = parseArguments(args, kNoOptions, OperandOrder::StopAtFirst);
  if (std::optional<int> status = answered(top, stops)) return *status;
  if (top.operands.empty()) return usageError(trLocal("no command given"));
  const std::string& name = top.operands.front();
  const auto command = std::find_if(kCommands.begin(), kCommands.end(),
                                    [&](const Command& c) { return c.name == name; });
  if (command == kCommands.end()) return usageError(fill(trLocal("unknown command '%1'"), {shownText(name)}));
  // There is at least one operand here, so skipping the command's name stays within the vector;
  // for a command alone the rest is empty, and the command itself refuses the missing file name.
  const std::vector<std::string> rest(top.operands.begin() + 1, top.operands.end());
  const ParsedArguments parsed = parseArguments(rest, command->options);
  if (std::optional<int> status = answered(parsed, stops)) return *status;
  // Every command shows texts of the capture in the locale's encoding.
  if (const auto missing = missingConverterLine(kProgram, TextCodec::forLocale())) {
    (void)std::fwrite(missing->data(), 1, missing->size(), stderr);
    // Looked for only after help, version and refused arguments have been answered, so those work
    // even where the locale has no converter.
    return kStatusMissingConverter;
  }
  return command->run(parsed, stops);
}

}  // namespace velna::tools
