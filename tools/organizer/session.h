// One conversation with the PC, from the opening of the port to its close:
// a backup (the organizer sends its memory) or a restore (it receives).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "conversation.h"
#include "link/record_scanner.h"
#include "line.h"
#include "options.h"

namespace velna::organizer {

// The line's pace: the time of one character, or none for unpaced bursts.
struct Pace {
  std::optional<Clock::duration> character;
  // At `baud` with 8 data bits, no parity and the given stop bits.
  static Pace of(std::optional<int> baud, int stopBits);
};

enum class SessionEnd {
  Closed,   // the PC closed the port
  Stopped,  // the organizer was asked to stop
  HungUp,   // the organizer dropped the line (a fault on demand)
  Over,     // the conversation is over, on a line that does not show the close
};

// True when the PC's backup ends complete with this record, so nothing
// follows it: a transfer end, or a mode record of the calendar.
[[nodiscard]] bool completesTransfer(const ScannedRecord& record);

// Sends `memory`: two start characters, then on DC1 CR the records with what
// stands between them, pausing at DC3 and resuming at DC1, and waiting for
// "#" CR after every item end with a good checksum. The sending ends at a
// transfer end or a calendar mode record, or with the memory; the session
// then lasts until the PC closes the port, or ends at once (Over) on a line
// that does not show the close.
[[nodiscard]] SessionEnd runBackup(Line& line, std::string_view memory, const Options& options,
                                   Conversation& conversation);

struct RestoreResult {
  SessionEnd end = SessionEnd::Closed;
  std::string received;  // every byte after the start line
  // A record that completes a transfer came with a good checksum: the
  // received bytes are a whole memory.
  bool complete = false;
};

// Answers DC1 to CR LF CR, receives at the line's pace, checks every record
// and answers "#" after every item end (or what the options ask for). On a
// line that does not show the PC's close the session is Over with the
// record that completes a transfer.
[[nodiscard]] RestoreResult runRestore(Line& line, const Options& options,
                                       Conversation& conversation);

}  // namespace velna::organizer
