// What the record handlers of a backup work with, and what they return.
#pragma once

#include <string>

#include "base/console/console.h"
#include "base/lifetime/program_end.h"
#include "backup/listing_file.h"
#include "backup/receive_flow_control.h"
#include "backup/record_reader.h"
#include "link/link_protocol.h"

namespace velna {

class ReceiveListener;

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

// How a backup's receive loop ended.
enum class TransferOutcome {
  Completed,
  TransferError,
  OrganizerStop,
  ModeError,
  ChecksumError,
  DataSelectionError,
  RecordTypeError,
};

// What a record handler tells the receive loop.
enum class RecordResult {
  Continue,  // scan for the next record
  Completed,
  ModeError,
  ChecksumError,
  DataSelectionError,
};

// The pieces one backup transfer's handlers share; all outlive the transfer.
// `end` serves the check point at the start of every pass of the receive
// loop and of the handlers' data loops.
struct ReceiveContext {
  RecordReader& reader;
  ReceiveFlowControl& flow;
  ListingFile& listing;
  Console& console;
  BackupState& state;
  ProgramEnd& end;
  // Told what the handlers decode; none in a live backup.
  ReceiveListener* listener = nullptr;
};

}  // namespace velna
