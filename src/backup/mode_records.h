// Mode records (type "02"): the start of a block of the organizer's data.
#pragma once

#include "backup/mode_table.h"
#include "backup/receive_context.h"

namespace velna {

// Handles one mode record whose header has just been read: reads its data
// tokens (the first is the mode code, kept in state.lastModeCode) and its
// checksum, switches userCharMode and tells the listener the block with its
// heading and note. Continue, or Completed for the calendar, or ModeError (a
// code outside the table with a value from 60 to 7F or from 90 up) /
// ChecksumError (nothing told, userCharMode as it was), or how the loop ends
// instead. Any other code outside the table opens a block without a heading
// (Continue).
[[nodiscard]] RecordResult handleModeRecord(const RecordHeader& header,
                                            ReceiveContext& context);

}  // namespace velna
