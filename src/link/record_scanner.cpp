/*
 * Splits a character stream into records with a state machine: characters pair up into tokens, and
 * each token goes to the handler of the current stage, from header through data to checksum. The
 * record is built in place in current_; completes reports when it is done, and feed adds a copy
 * for the caller.
 */
#include "link/record_scanner.h"

#include "link/wire.h"

namespace velna {

namespace {

// Item ends and transfer ends carry no data, whatever their count says.
bool hasNoData(std::string_view type) {
  return type == wire::kTypeItemEnd || type == wire::kTypeTransferEnd;
}

}  // namespace

std::optional<ScannedRecord> RecordScanner::feed(char c) {
  if (!completes(c)) return std::nullopt;
  return current_;
}

bool RecordScanner::completes(char c) {
  const std::uint64_t position = offset_++;
  // A ':' starts a record only here; inside a record it is taken as an ordinary token character.
  if (stage_ == Stage::Between) {
    if (c == wire::kRecordStart) startRecord(position);
    return false;
  }
  if (!tokenBegun_) {
    tokenFirst_ = c;
    tokenBegun_ = true;
    return false;
  }
  tokenBegun_ = false;
  const Token token(tokenFirst_, c);
  // The sum takes in every token, the checksum included, before the stage handlers run, so
  // finishRecord tests the full sum.
  sum_.add(hexValue(token));
  switch (stage_) {
    case Stage::Header: takeHeaderToken(token); return false;
    case Stage::Data: takeDataToken(token); return false;
    case Stage::Checksum: finishRecord(token); return true;
    case Stage::Between: break;
  }
  return false;
}

void RecordScanner::reset() { *this = RecordScanner(); }

// The record's strings keep their room from one record to the next.
void RecordScanner::startRecord(std::uint64_t position) {
  stage_ = Stage::Header;
  headerTokens_ = 0;
  tokenBegun_ = false;
  current_.offset = position;
  current_.header = RecordHeader{};
  current_.data.clear();
  current_.checksum.clear();
  current_.checksumOk = false;
  sum_.reset();
}

void RecordScanner::takeHeaderToken(Token token) {
  RecordHeader& header = current_.header;
  switch (headerTokens_++) {
    case 0: header.count = hexValue(token); break;
    case 1: header.attribute = token; break;
    case 2: header.second = token; break;
    default: header.type = token; break;
  }
  if (headerTokens_ < 4) return;
  // This waits for the type, the last header token: an item end with count 5 still goes straight
  // to its checksum, while other types with count 3 take three tokens, six characters.
  dataTokensLeft_ = hasNoData(header.type) || header.count <= 0 ? 0 : header.count;
  stage_ = dataTokensLeft_ > 0 ? Stage::Data : Stage::Checksum;
}

void RecordScanner::takeDataToken(Token token) {
  current_.data += token.text();
  if (--dataTokensLeft_ == 0) stage_ = Stage::Checksum;
}

void RecordScanner::finishRecord(Token token) {
  current_.checksum = token.text();
  current_.checksumOk = sum_.ok();
  stage_ = Stage::Between;
}

}  // namespace velna
