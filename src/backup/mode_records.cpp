#include "backup/mode_records.h"

#include <optional>
#include <string>
#include <string_view>

#include "backup/receive_listener.h"
#include "link/link_protocol.h"

namespace velna {

namespace {

// Reads the data tokens; the first one is the mode code.
RecordResult readModeData(int count, ReceiveContext& context) {
  for (int i = 1; i <= count; ++i) {
    if (RecordResult stop = context.checkPoint(); !stop.goesOn()) return stop;
    const std::optional<Token> token = context.reader.readPair();
    if (!token) return RecordResult::feedEnded();
    if (RecordResult polled = context.replied(context.replier.pollFlow()); !polled.goesOn()) {
      return polled;
    }
    const int value = hexValue(*token);
    if (i == 1) context.state.lastModeCode = token->text();
    context.reader.addToChecksum(value);
  }
  return RecordResult::Continue;
}

// A code outside the table: an error in the error ranges; otherwise the block
// has no heading and its records are received like any other block's.
RecordResult judgeUnknownCode(std::string_view code) {
  return isModeErrorCode(hexValue(code)) ? RecordResult::ModeError : RecordResult::Continue;
}

}  // namespace

RecordResult handleModeRecord(const RecordHeader& header, ReceiveContext& context) {
  if (RecordResult read = readModeData(header.count, context); !read.goesOn()) return read;
  if (!context.reader.readChecksumPair()) return RecordResult::feedEnded();
  if (!context.reader.checksumOk()) return RecordResult::ChecksumError;

  context.state.userCharMode = false;
  const std::string_view code = context.state.lastModeCode;
  const ModeRow* row = modeRowOf(code);
  context.listener.blockOpened(row ? BlockStart{code, row->heading, row->note}
                                   : BlockStart{code, {}, {}});
  if (RecordResult told = context.told(); !told.goesOn()) return told;
  if (row == nullptr) return judgeUnknownCode(code);
  if (row->mode == OrganizerMode::UserCharacters) context.state.userCharMode = true;
  return row->completesBackup ? RecordResult::Completed : RecordResult::Continue;
}

}  // namespace velna
