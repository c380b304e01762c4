#include "backup/mode_records.h"

#include <array>
#include <string>
#include <string_view>

#include "base/text/texts.h"
#include "backup/receive_listener.h"
#include "link/wire.h"

namespace velna {

namespace {

struct ModeRow {
  std::string_view code;
  OrganizerMode mode;
  std::string_view heading;  // listing line after the block start; may be empty
  std::string_view note;     // screen line; may be empty
  RecordResult result;
};

// Looked up in this order, by exact text.
constexpr std::array<ModeRow, 7> kModeTable{{
    {"00", OrganizerMode::Telephone, texts::kTelephoneHeading, "", RecordResult::Continue},
    {"10", OrganizerMode::Memo, texts::kMemoHeading, "", RecordResult::Continue},
    {"20", OrganizerMode::PrivateDictionary, texts::kPrivateDictionaryHeading, "",
     RecordResult::Continue},
    {"30", OrganizerMode::UserCharacters, texts::kUserCharactersHeading, "",
     RecordResult::Continue},
    {"40", OrganizerMode::Schedule, texts::kScheduleHeading, texts::kScheduleNote,
     RecordResult::Continue},
    {"50", OrganizerMode::BusinessCards, texts::kBusinessCardsHeading, "",
     RecordResult::Continue},
    {"80", OrganizerMode::Calendar, "", texts::kCalendarNote, RecordResult::Completed},
}};

const ModeRow* findMode(std::string_view code) {
  for (const ModeRow& row : kModeTable) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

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
  return row.result;
}

// A code outside the table: an error in the error ranges; otherwise the block
// has no heading and its records are received like any other block's.
RecordResult judgeUnknownCode(std::string_view code) {
  return isModeErrorCode(hexValue(code)) ? RecordResult::ModeError : RecordResult::Continue;
}

}  // namespace

std::optional<OrganizerMode> organizerModeOf(std::string_view code) {
  if (const ModeRow* row = findMode(code)) return row->mode;
  return std::nullopt;
}

std::string_view modeCodeOf(OrganizerMode mode) {
  for (const ModeRow& row : kModeTable) {
    if (row.mode == mode) return row.code;
  }
  return {};
}

bool isModeErrorCode(int value) {
  return (value >= wire::kModeErrorFirst && value <= wire::kModeErrorLast) || value > wire::kModeErrorAbove;
}

RecordResult handleModeRecord(const RecordHeader& header, ReceiveContext& context) {
  readModeData(header.count, context);
  context.reader.readChecksumPair();
  if (!context.reader.checksumOk()) return RecordResult::ChecksumError;

  context.listing.endLine();
  context.state.userCharMode = false;
  if (context.listener) context.listener->blockOpened(context.state.lastModeCode);
  if (const ModeRow* row = findMode(context.state.lastModeCode)) {
    return openBlock(*row, context);
  }
  return judgeUnknownCode(context.state.lastModeCode);
}

}  // namespace velna
