// Mode records (type "02"): the start of a block of the organizer's data.
#pragma once

#include <optional>
#include <string_view>

#include "backup/receive_context.h"

namespace velna {

enum class OrganizerMode {
  Telephone,          // "00"
  Memo,               // "10"
  PrivateDictionary,  // "20"
  UserCharacters,     // "30"
  Schedule,           // "40"
  BusinessCards,      // "50"
  Calendar,           // "80"
};

// Handles one mode record whose header has just been read: reads its data
// tokens (the first is the mode code, kept in state.lastModeCode) and its
// checksum, writes the block-start line and the block's heading, switches
// userCharMode and shows the mode's note. Continue, or Completed for the
// calendar, or ModeError (a code outside the table with a value from 60 to
// 7F or from 90 up) / ChecksumError (nothing written, userCharMode as it
// was). Any other code outside the table opens a block without a heading
// (Continue).
// The mode a mode code names, matched exactly ("00" ... "80"); none for any
// other text.
[[nodiscard]] std::optional<OrganizerMode> organizerModeOf(std::string_view code);
// The mode code of a mode, as a mode record carries it.
[[nodiscard]] std::string_view modeCodeOf(OrganizerMode mode);

// True for the value of a mode code outside the table that ends the transfer
// with a mode error: 60 to 7F, and 90 and above.
[[nodiscard]] bool isModeErrorCode(int value);

[[nodiscard]] RecordResult handleModeRecord(const RecordHeader& header,
                                            ReceiveContext& context);

}  // namespace velna
