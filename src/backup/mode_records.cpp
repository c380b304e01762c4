#include "backup/mode_records.h"

#include <string>
#include <string_view>

#include "backup/receive_listener.h"

namespace velna {

namespace {

// Reads the data tokens; the first one is the mode code.
void readModeData(int count, ReceiveContext& context) {
  for (int i = 1; i <= count; ++i) {
    context.end.checkPoint();
    const Token token = context.reader.readPair();
    context.flow.poll();
    const int value = hexValue(token);
    if (i == 1) context.state.lastModeCode = token.text();
    context.reader.addToChecksum(value);
  }
}

RecordResult openBlock(const ModeRow& row, ReceiveContext& context) {
  if (!row.heading.empty()) context.listing.writeLine(row.heading);
  if (row.mode == OrganizerMode::UserCharacters) context.state.userCharMode = true;
  if (!row.note.empty()) context.console.writeLine(row.note);
  return row.completesBackup ? RecordResult::Completed : RecordResult::Continue;
}

// A code outside the table: an error in the error ranges; otherwise the block
// has no heading and its records are received like any other block's.
RecordResult judgeUnknownCode(std::string_view code) {
  return isModeErrorCode(hexValue(code)) ? RecordResult::ModeError : RecordResult::Continue;
}

}  // namespace

RecordResult handleModeRecord(const RecordHeader& header, ReceiveContext& context) {
  readModeData(header.count, context);
  context.reader.readChecksumPair();
  if (!context.reader.checksumOk()) return RecordResult::ChecksumError;

  context.listing.endLine();
  context.state.userCharMode = false;
  if (context.listener) context.listener->blockOpened(context.state.lastModeCode);
  if (const ModeRow* row = modeRowOf(context.state.lastModeCode)) {
    return openBlock(*row, context);
  }
  return judgeUnknownCode(context.state.lastModeCode);
}

}  // namespace velna
