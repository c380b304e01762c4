// What the record handlers of a backup work with, and what they return.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/lifetime/stop_requests.h"
#include "backup/receive_listener.h"
#include "backup/receive_replier.h"
#include "backup/record_reader.h"
#include "link/link_protocol.h"

namespace velna {

// State that lives as long as the program: a new transfer, or another
// backup after the answer Y, leaves it as it was.
struct BackupState {
  // On after a user-defined-characters mode record: single-byte and reading
  // field text is then left out of the listing.
  bool userCharMode = false;
  // The first data token of the latest mode record that had one; empty at
  // program start.
  std::string lastModeCode;
};

// How a backup's transfer ended, as the organizer's records said.
enum class TransferOutcome {
  Completed,
  TransferError,
  OrganizerStop,
  ModeError,
  ChecksumError,
  DataSelectionError,
  RecordTypeError,
};

// What a record handler tells the receive loop: Continue (scan for the next
// record), or how the loop ends.
class RecordResult {
 public:
  enum class Kind : std::uint8_t {
    Continue,
    Outcome,         // outcome()
    FeedEnded,       // a read found the feed ended (RecordReader::feedEnding)
    Stopped,         // a check point found a stop request pending
    ListenerFailed,  // a listener failed (ReceiveListener::failure)
    ReplyFailed,     // an answer failed (ReceiveContext::replyFailure)
  };
  static const RecordResult Continue;
  static const RecordResult Completed;
  static const RecordResult ModeError;
  static const RecordResult ChecksumError;
  static const RecordResult DataSelectionError;

  [[nodiscard]] static constexpr RecordResult ending(TransferOutcome outcome) {
    return RecordResult(Kind::Outcome, outcome);
  }
  [[nodiscard]] static constexpr RecordResult feedEnded() { return RecordResult(Kind::FeedEnded); }
  [[nodiscard]] static constexpr RecordResult stopped() { return RecordResult(Kind::Stopped); }
  [[nodiscard]] static constexpr RecordResult listenerFailed() {
    return RecordResult(Kind::ListenerFailed);
  }
  [[nodiscard]] static constexpr RecordResult replyFailed() {
    return RecordResult(Kind::ReplyFailed);
  }

  [[nodiscard]] constexpr bool goesOn() const { return kind_ == Kind::Continue; }
  [[nodiscard]] constexpr Kind kind() const { return kind_; }
  // REQUIRES: kind() == Outcome.
  [[nodiscard]] constexpr TransferOutcome outcome() const { return outcome_; }
  friend constexpr bool operator==(RecordResult a, RecordResult b) {
    return a.kind_ == b.kind_ && (a.kind_ != Kind::Outcome || a.outcome_ == b.outcome_);
  }

 private:
  constexpr explicit RecordResult(Kind kind, TransferOutcome outcome = TransferOutcome::Completed)
      : kind_(kind), outcome_(outcome) {}

  Kind kind_;
  TransferOutcome outcome_;
};

inline constexpr RecordResult RecordResult::Continue{Kind::Continue};
inline constexpr RecordResult RecordResult::Completed = ending(TransferOutcome::Completed);
inline constexpr RecordResult RecordResult::ModeError = ending(TransferOutcome::ModeError);
inline constexpr RecordResult RecordResult::ChecksumError = ending(TransferOutcome::ChecksumError);
inline constexpr RecordResult RecordResult::DataSelectionError =
    ending(TransferOutcome::DataSelectionError);

// The pieces one backup transfer's handlers share; all outlive the transfer.
struct ReceiveContext {
  RecordReader& reader;
  Replier& replier;
  // Told what the handlers decode (a ReceiveListeners when there are
  // several).
  ReceiveListener& listener;
  BackupState& state;
  // Looked at by the check points: at the start of every pass of the
  // receive loop and of the handlers' data loops.
  const StopRequests& stops;
  // The failure of the answer that ended the loop (ReplyFailed).
  PortStatus replyFailure = std::nullopt;

  // A check point: Stopped when a stop request is pending, else Continue.
  [[nodiscard]] RecordResult checkPoint() const {
    return stops.pending() == StopRequest::None ? RecordResult::Continue : RecordResult::stopped();
  }
  // After an event told to the listener: ListenerFailed when it failed, else
  // Continue.
  [[nodiscard]] RecordResult told() const {
    return listener.failure() ? RecordResult::listenerFailed() : RecordResult::Continue;
  }
  // After an answer through the replier: ReplyFailed, keeping the failure,
  // when it failed; else Continue.
  [[nodiscard]] RecordResult replied(PortStatus status) {
    if (!status) return RecordResult::Continue;
    replyFailure = std::move(status);
    return RecordResult::replyFailed();
  }
};

}  // namespace velna
