// A capture read as the organizer reads a restore (record by record, as the
// record scanner follows them) and judged by the tables the backup applies.
//
// Findings, each at the byte offset (from 0) where it starts:
//   - a record whose checksum fails;
//   - a record type that names no record kind;
//   - a mode code outside the mode table (a mode record of no data is judged
//     by the code of the mode record before it, as the backup judges it);
//   - a field attribute outside the three field kinds;
//   - a double-byte field with an odd byte count (the backup then takes its
//     last data token for the checksum);
//   - a record that runs past the end of the file (offset of its ':');
//   - every byte 1A (a restore stops before the first);
//   - junk between records: a run of bytes other than CR and LF, one finding
//     per run; a '"' between records (a backup ends there with a transfer
//     error); a '!' between records that anything but CR and LF follows (a
//     backup ends there: a last '!' is the organizer's stop and ends the
//     capture as a backup ended by it does);
//   - anything other than CR and LF after a transfer-end or calendar record
//     (a backup reads nothing after them), one finding;
//   - a capture that ends with none of a transfer end, the calendar and the
//     organizer's stop (offset: the file's size).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/files/file_system.h"

namespace velna {

struct CheckFinding {
  std::uint64_t offset = 0;
  std::string message;  // English; a quoted token shows its bytes as received
  // False for what a backup itself passes over and a restore sends as it
  // is (junk between records, anything after the end); true for damage (a
  // record that fails, is cut or is unknown, a missing end, a 1A, a stop or
  // an error character a backup would have ended at).
  bool damage = true;
};

enum class CaptureEnding { TransferEnd, Calendar, OrganizerStop, None };

struct CheckSummary {
  // Mode records by block kind, in the order of OrganizerMode.
  std::array<long, 7> blocks{};
  long items = 0;
  long markedItems = 0;
  long fields = 0;
  CaptureEnding ending = CaptureEnding::None;
  long findings = 0;
  long damage = 0;  // the findings that are damage
  std::uint64_t size = 0;
  // Set when the file could not be read to its end.
  std::optional<FileFailure> failure;
};

using FindingSink = std::function<void(const CheckFinding&)>;

// Reads `capture` to its end through a buffer, hands every finding to `sink`
// as it is found, and returns the summary.
[[nodiscard]] CheckSummary checkCapture(InputFile& capture, const FindingSink& sink);

}  // namespace velna
