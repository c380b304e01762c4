#include "app/command_messages.h"

#include "app/command_line.h"
#include "base/argument_convention.h"
#include "base/console/standard_error.h"
#include "base/lifetime/fatal_error.h"
#include "base/lifetime/program_end.h"
#include "base/lifetime/stop_requests.h"
#include "base/text/shown_text.h"
#include "base/text/texts.h"

namespace velna {

namespace {

constexpr std::string_view kPrefix = "velna: ";

}  // namespace

void writeNow(std::FILE* stream, std::string_view text) {
  if (stream == stderr) {
    writeStandardError(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

std::string plural(long count, std::string_view word) {
  return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

void Messages::line(std::string_view shiftJis) const {
  writeNow(stderr, codec_.toOutside(std::string(kPrefix) + escapedControls(shiftJis)) + "\n");
}

void Messages::fileFailure(const FileFailure& failure, std::string_view doing,
                           const std::string& path) const {
  line(std::string(reportText(failure.kind)) + " (" + std::string(doing) + " " + path + ": " +
       failure.reason + ")");
}

void Messages::finding(const std::string& path, const CheckFinding& finding) const {
  writeNow(stderr, codec_.toOutside(path) + ":" + std::to_string(finding.offset) + ": " +
                       (finding.damage ? "" : "warning: ") + finding.message + "\n");
}

void Messages::refuseName() const {
  writeNow(stderr, refusalText(kProgramName, "NAME holds a character that has no Shift-JIS form"));
}

std::string endingReport(int status, const LastLineConsole& console) {
  switch (status - kStatusSignalBase) {
    case kSignalBreak: return std::string(texts::kBreak);
    case kSignalTerminate:
    case kSignalHangUp: return "Terminated (" + signalName(status - kStatusSignalBase) + ")";
    default: return console.lastLine();
  }
}

std::string restoreSummary(const std::string& path, long itemsAcknowledged,
                           const TransferCounts& counts) {
  return "restore of " + path + ": " + plural(itemsAcknowledged, "item") + " acknowledged, " +
         std::to_string(counts.characters) + " of " + std::to_string(counts.total.value_or(0)) +
         " characters sent";
}

std::string damageVerdict(const std::string& path, long damage, bool force) {
  if (force) return path + ": " + plural(damage, "damage finding") + "; sent all the same (--force)";
  return path + " refused: " + plural(damage, "damage finding") +
         " (velna-capture check shows them; --force sends it all the same)";
}

std::string waitingText(std::string_view device, std::optional<std::chrono::seconds> timeout) {
  const std::string limit =
      timeout ? " (for up to " + std::to_string(timeout->count()) + " s)" : "";
  return "waiting for the organizer on " + shownText(device) + limit +
         ": start the transmission on the organizer; Ctrl+C stops";
}

std::string leftListingNote(const std::string& listingPart, const CaptureNames& names) {
  return "note: " + listingPart +
         " is left by a backup that ended before its listing was in place; " + names.listing +
         " is older than " + names.capture + "; this backup writes both anew";
}

std::string receivedText(const TransferCounts& counts) {
  return plural(counts.items, "item") + ", " +
         plural(static_cast<long>(counts.characters), "character") + " received";
}

std::string unfinishedFilesText(BackupPlacement placement, const CaptureNames& names,
                                bool existedBefore,
                                const std::function<std::string(const std::string&)>& partOf) {
  const std::string& capture = names.capture;
  const std::string& listing = names.listing;
  switch (placement) {
    case BackupPlacement::None:
      return existedBefore ? "the earlier " + capture + " and " + listing + " are unchanged"
                           : "nothing was written";
    case BackupPlacement::Final: return capture + " and " + listing + " hold what arrived";
    case BackupPlacement::Parts:
      return "what arrived is in " + partOf(capture) + " and " + partOf(listing) +
             (existedBefore ? ", the earlier " + capture + " and " + listing + " are unchanged" : "");
    case BackupPlacement::CaptureOnly:
      return capture + " holds what arrived, its listing is in " + partOf(listing) + " (" +
             listing + " is " + (existedBefore ? "an older one" : "missing") + "; velna-capture list " +
             capture + " -o " + listing + " writes it anew)";
  }
  return "nothing was written";
}

std::string diskFullFilesText(const std::vector<FileSize>& sizes, bool earlierKept,
                              const CaptureNames& names, long itemsTold) {
  std::string text;
  for (const FileSize& size : sizes) {
    text += (text.empty() ? "" : ", ") + size.path + " " +
            plural(static_cast<long>(size.bytes), "byte");
  }
  return "the disk took only part of what arrived: " + (text.empty() ? "none of the files" : text) +
         (earlierKept ? " (" + names.capture + " and " + names.listing + " are the earlier ones)"
                      : "") +
         "; the organizer was told " + plural(itemsTold, "item") + " arrived";
}

}  // namespace velna
