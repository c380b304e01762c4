// The backup's receive loop: shared by the live backup (backup_transfer.h)
// and by the tools that decode a stored capture.
#pragma once

#include <optional>

#include "backup/receive_context.h"

namespace velna {

// How the receive loop ended.
struct ReceiveEnd {
  // The outcome that ended it; none when the reader's feed ended first
  // (CharacterFeed::Refill::Ended: a stored capture's end, where a live
  // backup would still wait). A live port's feed never ends so: it waits,
  // or the program ends.
  std::optional<TransferOutcome> outcome;
  // The feed ended inside a record (after its ':'), not between records.
  bool insideRecord = false;
};

// Scans for records, dispatches each by its type and handles item ends ("#"
// CR answered to the organizer through context.reader, the item end in the
// listing, "#" on the console) and transfer ends, until an outcome or the end
// of the feed ends it. Returns right after the last character that outcome
// needed; nothing after it is read. Every pass, and every character of the
// scan between records, is a check point (context.end).
[[nodiscard]] ReceiveEnd receiveRecords(ReceiveContext& context);

}  // namespace velna
