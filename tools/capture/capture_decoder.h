// Decoding a stored capture with the backup's own receive loop: the listing
// that a live backup of the same stream writes, byte for byte, and where and
// how that backup would have stopped.
#pragma once

#include <cstdint>
#include <string>

#include "base/files/file_system.h"
#include "base/lifetime/stop_requests.h"
#include "backup/receive_context.h"
#include "backup/receive_listener.h"
#include "capture/capture_feed.h"

namespace velna::tools {

struct DecodeEnd {
  enum class Kind {
    Outcome,       // the receive loop ended with `outcome`
    EndOfCapture,  // the file ended where a live backup would still wait
    Failure,       // a file failed or a stop request came: see `report`
  };
  Kind kind = Kind::Failure;
  TransferOutcome outcome = TransferOutcome::Completed;
  // Characters of the capture read (EndOfCapture: the file's size).
  std::uint64_t charactersRead = 0;
  // EndOfCapture: the backup was inside a record, not between records.
  bool insideRecord = false;
  // Failure: the fatal report's line ("Disk full (writing X: reason)",
  // reportLine), or "*Break*"; Shift-JIS, empty for a termination.
  std::string report;
};

// Runs the receive loop over `capture` as if its bytes arrived on the port
// after the start handshake, with a fresh BackupState, writing the listing
// (header line first) to `listingPath` created through `files`, and closes
// the listing. `captureName` names the capture in reports. A failure of
// either file, or a stop request (honoured at the receive loop's check
// points and when the loop ends; a break is then acknowledged), ends the
// decoding with Failure. A listing that failed (a write, or its close) is the result
// whatever else ended the decoding: the capture's end, an outcome, a stop
// or a failed read. Memory does not depend on the capture's size.
[[nodiscard]] DecodeEnd decodeCapture(InputFile& capture, const std::string& captureName,
                                      FileSystem& files, const std::string& listingPath,
                                      const StopRequests& stops);

// What a decoding tells beside its result.
struct DecodeTap {
  // Told what the handlers decode; before each event the tape has every
  // character the backup read up to it.
  ReceiveListener& listener;
  // Every character the backup reads, in order, handed over in pieces
  // (capture_feed.h); at the end of the file also the bytes of a token cut
  // short.
  CaptureTape& tape;
  // Set at the end: bytes already taken from the file that the backup did
  // not read (the rest of the file follows them); at most 64 KiB.
  std::string unread;
};

// The same decoding with a tap, and no listing. Memory does not
// depend on the capture's size beyond what the tap keeps.
[[nodiscard]] DecodeEnd decodeCapture(InputFile& capture, const std::string& captureName,
                                      DecodeTap& tap, const StopRequests& stops);

}  // namespace velna::tools
