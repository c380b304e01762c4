// What the command mode tells the user on standard error, all but the
// progress line: its messages, the closing lines among them, and the texts
// that make them up, in the user's language (base/text/messages.h). Texts
// are Shift-JIS, as the transfers and the file names are; waitingText, for
// the progress line, is in the locale's encoding.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/progress_line.h"
#include "backup/backup_files.h"
#include "backup/capture_check.h"
#include "base/console/last_line_console.h"
#include "base/files/capture_names.h"
#include "base/files/file_system.h"
#include "base/text/text_codec.h"

namespace velna {

// Writes `text` to `stream` as it is and flushes it; to standard error as
// its console shows it (writeStandardError, base/console/standard_error.h).
void writeNow(std::FILE* stream, std::string_view text);

// Speaks to the user on standard error, in the locale's encoding.
class Messages {
 public:
  explicit Messages(TextCodec codec) : codec_(std::move(codec)) {}

  // "velna: " and `shiftJis` as one line, its control characters written
  // \xHH (escapedControls, base/text/shown_text.h), never sent to the
  // terminal.
  void line(std::string_view shiftJis) const;
  // A failure of a file read before any transfer, in the fatal report's
  // shape: "Path/File access error (opening T.VEL: permission denied)".
  void fileFailure(const FileFailure& failure, std::string_view doing,
                   const std::string& path) const;
  // One finding of the check before a restore: "T.VEL:40: MESSAGE", with
  // "warning: " before a MESSAGE that is no damage.
  void finding(const std::string& path, const CheckFinding& finding) const;
  // A NAME that has no Shift-JIS form, refused as bad usage.
  void refuseName() const;

  [[nodiscard]] const TextCodec& codec() const { return codec_; }

 private:
  const TextCodec codec_;
};

// How a program ended by its ending path tells it: the break key's own
// text, the signal that terminated it, or else the console's last line
// (the report of a fatal failure or of a wait that gave up).
[[nodiscard]] std::string endingReport(int status, const LastLineConsole& console);

// The restore's part of every closing line: "restore of T.VEL: 3 items
// acknowledged, 960 of 2553 characters sent".
[[nodiscard]] std::string restoreSummary(const std::string& path, long itemsAcknowledged,
                                         const TransferCounts& counts);

// The check's verdict on a capture with `damage` damage findings: sent all
// the same (`force`) or refused.
[[nodiscard]] std::string damageVerdict(const std::string& path, long damage, bool force);

// What a backup waits for before the organizer's first character, on which
// device, with the wait's limit when there is one.
[[nodiscard]] std::string waitingText(std::string_view device, std::optional<std::chrono::seconds> timeout);

// The note on a listing's .part left without its capture's by an earlier
// backup that ended between putting the two in place.
[[nodiscard]] std::string leftListingNote(const std::string& listingPart, const CaptureNames& names);

// The backup's part of every closing line: "12 items, 1746 characters received".
[[nodiscard]] std::string receivedText(const TransferCounts& counts);

// Where a backup that did not complete left what arrived, as its files say;
// `partOf` gives the temporary name of a final one, asked only for the
// files that are under theirs.
[[nodiscard]] std::string unfinishedFilesText(
    BackupPlacement placement, const CaptureNames& names, bool existedBefore,
    const std::function<std::string(const std::string&)>& partOf);

struct FileSize {
  std::string path;
  std::uint64_t bytes = 0;
};

// Where a backup ended by a full disk left what arrived: the files there
// are, with the bytes each holds; `earlierKept` when the final names still
// hold the earlier backup.
[[nodiscard]] std::string diskFullFilesText(const std::vector<FileSize>& sizes, bool earlierKept,
                                            const CaptureNames& names, long itemsTold);

}  // namespace velna
