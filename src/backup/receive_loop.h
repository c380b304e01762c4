// The backup's receive loop: shared by the live backup (backup_transfer.h)
// and by the tools that decode a stored capture.
#pragma once

#include <optional>

#include "backup/receive_context.h"
#include "backup/receive_failure.h"

namespace velna {

// How the receive loop ended.
struct ReceiveEnd {
  enum class Kind {
    Outcome,    // `outcome`: what the organizer's records said
    FeedEnded,  // no more characters will come (a stored capture's end),
                // where a live backup would still wait
    Stopped,    // a check point found a stop request pending
    Failed,     // `failure`: a listener's file, the feed's, or the line's
  };
  Kind kind = Kind::Outcome;
  TransferOutcome outcome = TransferOutcome::Completed;
  // FeedEnded: the feed ended inside a record (after its ':').
  bool insideRecord = false;
  std::optional<ReceiveFailure> failure;
};

// Scans for records, dispatches each by its type and handles item ends ("#"
// CR answered through context.replier, then the item end told to
// context.listener) and transfer ends, until an outcome, the feed's end, a
// stop request or a failure ends it. Returns right after the last
// character the ending needed; nothing after it is read, and nothing is
// answered or told after a listener failed. Every pass, and every character
// of the scan between records, is a check point (context.checkPoint).
[[nodiscard]] ReceiveEnd receiveRecords(ReceiveContext& context);

}  // namespace velna
