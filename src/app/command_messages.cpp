/*
 * Builds the sentences that tell the user how a command went, and writes those that go straight to
 * standard error. The free functions only return text: each picks a whole translated template,
 * then fill puts paths and counted phrases into its numbered places. Text from tr and trn stays in
 * Shift-JIS until Messages converts it with codec_. Text from trLocal is in the locale's encoding
 * already and must not go through codec_ again. The counted phrases come from items and counted,
 * so that a number and its plural form are chosen together.
 */
#include "app/command_messages.h"

#include "app/command_line.h"
#include "base/argument_convention.h"
#include "base/console/standard_error.h"
#include "base/lifetime/fatal_error.h"
#include "base/lifetime/program_end.h"
#include "base/lifetime/stop_requests.h"
#include "base/text/messages.h"
#include "base/text/shown_text.h"
#include "base/text/texts.h"

namespace velna {

namespace {

constexpr std::string_view kPrefix = "velna: ";

// A count in the form `form` chose for it: "12 items".
std::string counted(long count, std::string_view form) { return fill(form, {std::to_string(count)}); }

// trn picks the form for the count and leaves its %1 in place, which counted then fills: 1 gives
// "1 item", 3 gives "3 items".
std::string items(long count) {
  return counted(count, trn("%1 item", "%1 items", static_cast<unsigned long>(count)));
}

}  // namespace

void writeNow(std::FILE* stream, std::string_view text) {
  if (stream == stderr) {
    writeStandardError(text);
    return;
  }
  // Flushed at once, so that the text does not sit in the stream's buffer while a transfer runs
  // on.
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

void Messages::line(std::string_view shiftJis) const {
  // The controls are escaped while the text is still Shift-JIS, and the newline is added last so
  // that it is not escaped itself. A newline inside a path comes out as \x0A, which keeps one call
  // to one line.
  writeNow(stderr, codec_.toOutside(std::string(kPrefix) + escapedControls(shiftJis)) + "\n");
}

void Messages::fileFailure(const FileFailure& failure, std::string_view doing,
                           const std::string& path) const {
  line(std::string(reportText(failure.kind)) + " (" + std::string(doing) + " " + path + ": " +
       failure.reason + ")");
}

void Messages::finding(const std::string& path, const CheckFinding& finding) const {
  // This does not go through line, so the output starts with the path and has no "velna: " before
  // it. The path and the translated "warning: " are both Shift-JIS and are converted piece by
  // piece.
  writeNow(stderr, codec_.toOutside(path) + ":" + std::to_string(finding.offset) + ": " +
                       (finding.damage ? "" : codec_.toOutside(tr("warning: "))) + finding.message + "\n");
}

void Messages::refuseName() const {
  // The text comes from trLocal, so it is written without codec_.
  writeNow(stderr, refusalText(kProgramName, trLocal("NAME holds a character that has no Shift-JIS form")));
}

std::string endingReport(int status, const LastLineConsole& console) {
  // A status of 128+N leaves the signal number N here. An ordinary status matches no case: 3 gives
  // -125 and falls to the console's last line.
  switch (status - kStatusSignalBase) {
    case kSignalBreak: return std::string(texts::kBreak);
    case kSignalTerminate:
    case kSignalHangUp: return fill(tr("Terminated (%1)"), {signalName(status - kStatusSignalBase)});
    default: return console.lastLine();
  }
}

std::string restoreSummary(const std::string& path, long itemsAcknowledged,
                           const TransferCounts& counts) {
  // A total that was never set is shown as 0.
  return fill(tr("restore of %1: %2 acknowledged, %3 of %4 characters sent"),
              {path, items(itemsAcknowledged), std::to_string(counts.characters),
               std::to_string(counts.total.value_or(0))});
}

std::string damageVerdict(const std::string& path, long damage, bool force) {
  const std::string findings =
      counted(damage, trn("%1 damage finding", "%1 damage findings", static_cast<unsigned long>(damage)));
  // `force` only chooses the wording here. The counted phrase is made beforehand because both
  // sentences take it as %2.
  if (force) return fill(tr("%1: %2; sent all the same (--force)"), {path, findings});
  return fill(tr("%1 refused: %2 (velna-capture check shows them; --force sends it all the same)"),
              {path, findings});
}

std::string waitingText(std::string_view device, std::optional<std::chrono::seconds> timeout) {
  // Without a timeout the sentence names no limit; with 120 seconds it says "(for up to 120 s)".
  if (timeout) {
    return fill(trLocal("waiting for the organizer on %1 (for up to %2 s): start the transmission "
                        "on the organizer; Ctrl+C stops"),
                {shownText(device), std::to_string(timeout->count())});
  }
  return fill(trLocal("waiting for the organizer on %1: start the transmission on the organizer; "
                      "Ctrl+C stops"),
              {shownText(device)});
}

std::string leftListingNote(const std::string& listingPart, const CaptureNames& names) {
  return fill(tr("note: %1 is left by a backup that ended before its listing was in place; %2 is "
                 "older than %3; this backup writes both anew"),
              {listingPart, names.listing, names.capture});
}

std::string receivedText(const TransferCounts& counts) {
  // One value serves both the choice of the plural form and the number printed, so the two cannot
  // disagree.
  const auto characters = static_cast<unsigned long>(counts.characters);
  return fill(tr("%1, %2 received"),
              {items(counts.items),
               counted(static_cast<long>(characters), trn("%1 character", "%1 characters", characters))});
}

std::string unfinishedFilesText(BackupPlacement placement, const CaptureNames& names,
                                bool existedBefore,
                                const std::function<std::string(const std::string&)>& partOf) {
  const std::string& capture = names.capture;
  const std::string& listing = names.listing;
  // `existedBefore` matters in every case but Final, where both final names hold the new backup.
  // `partOf` is called only for Parts and CaptureOnly.
  switch (placement) {
    case BackupPlacement::None:
      return existedBefore ? fill(tr("the earlier %1 and %2 are unchanged"), {capture, listing})
                           : tr("nothing was written");
    case BackupPlacement::Final: return fill(tr("%1 and %2 hold what arrived"), {capture, listing});
    case BackupPlacement::Parts:
      return existedBefore ? fill(tr("what arrived is in %1 and %2, the earlier %3 and %4 are unchanged"),
                                  {partOf(capture), partOf(listing), capture, listing})
                           : fill(tr("what arrived is in %1 and %2"), {partOf(capture), partOf(listing)});
    case BackupPlacement::CaptureOnly:
      // Three arguments fill five places, since %1 and %3 come back in the command the user can
      // type. The two cases are whole sentences, not one with a word swapped, so that each can be
      // translated on its own.
      return fill(existedBefore ? tr("%1 holds what arrived, its listing is in %2 (%3 is an older one; "
                                     "velna-capture list %1 -o %3 writes it anew)")
                                : tr("%1 holds what arrived, its listing is in %2 (%3 is missing; "
                                     "velna-capture list %1 -o %3 writes it anew)"),
                  {capture, partOf(listing), listing});
  }
  // Reached only by a value outside the enumeration.
  return tr("nothing was written");
}

std::string diskFullFilesText(const std::vector<FileSize>& sizes, bool earlierKept,
                              const CaptureNames& names, long itemsTold) {
  std::string text;
  for (const FileSize& size : sizes) {
    const auto bytes = static_cast<unsigned long>(size.bytes);
    // The separator goes before each entry but the first: sizes of 1 and 512 give "T.VEL 1 byte,
    // T.MON 512 bytes". A file of 0 bytes is still listed; only an empty `sizes` leads to "none of
    // the files".
    text += (text.empty() ? "" : tr(", ")) +
            fill(trn("%1 %2 byte", "%1 %2 bytes", bytes), {size.path, std::to_string(bytes)});
  }
  const std::string files = text.empty() ? tr("none of the files") : text;
  // The item count is %4 when the earlier files are named and %2 when they are not, so each
  // template must stay with its own argument list.
  return earlierKept
             ? fill(tr("the disk took only part of what arrived: %1 (%2 and %3 are the earlier ones); "
                       "the organizer was told %4 arrived"),
                    {files, names.capture, names.listing, items(itemsTold)})
             : fill(tr("the disk took only part of what arrived: %1; the organizer was told %2 arrived"),
                    {files, items(itemsTold)});
}

}  // namespace velna
