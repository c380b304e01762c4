/*
 * Pairs the characters after a ':' into two-character tokens and assembles them into one record at
 * a time. feed drives it: the stage decides which helper takes a finished token, and the helpers
 * move the stage on from header to data to checksum. The record under construction, the half-read
 * token and the sum persist between calls, so input may be split anywhere.
 */
#include "link/record_scanner.h"

#include <utility>

#include "link/wire.h"

namespace velna {

namespace {

// Item ends and transfer ends carry no data, whatever their count says.
bool hasNoData(std::string_view type) {
  return type == wire::kTypeItemEnd || type == wire::kTypeTransferEnd;
}

}  // namespace

// Inside a record a ':' is an ordinary token character and does not start a new record.
std::optional<ScannedRecord> RecordScanner::feed(char c) {
  const std::uint64_t position = offset_++;
  if (stage_ == Stage::Between) {
    if (c == wire::kRecordStart) startRecord(position);
    return std::nullopt;
  }
  token_.push_back(c);
  if (token_.size() < 2) return std::nullopt;
  std::string token = std::move(token_);
  token_.clear();
  // Summed before the dispatch, so the checksum token is already included when finishRecord tests
  // the sum.
  sum_.add(hexValue(token));
  switch (stage_) {
    case Stage::Header: takeHeaderToken(std::move(token)); return std::nullopt;
    case Stage::Data: takeDataToken(token); return std::nullopt;
    case Stage::Checksum: return finishRecord(std::move(token));
    case Stage::Between: break;
  }
  return std::nullopt;
}

bool RecordScanner::betweenRecords() const { return stage_ == Stage::Between; }

void RecordScanner::reset() { *this = RecordScanner(); }

void RecordScanner::startRecord(std::uint64_t position) {
  stage_ = Stage::Header;
  headerTokens_ = 0;
  token_.clear();
  current_ = ScannedRecord{};
  current_.offset = position;
  sum_.reset();
}

void RecordScanner::takeHeaderToken(std::string token) {
  RecordHeader& header = current_.header;
  switch (headerTokens_++) {
    case 0: header.count = hexValue(token); break;
    case 1: header.attribute = Token(token); break;
    case 2: header.second = Token(token); break;
    default: header.type = Token(token); break;
  }
  if (headerTokens_ < 4) return;
  // Counts tokens, not characters: "03" with type "00" takes six characters of data, while "03"
  // with type "01" takes none.
  dataTokensLeft_ = hasNoData(header.type) || header.count <= 0 ? 0 : header.count;
  stage_ = dataTokensLeft_ > 0 ? Stage::Data : Stage::Checksum;
}

void RecordScanner::takeDataToken(const std::string& token) {
  current_.data += token;
  if (--dataTokensLeft_ == 0) stage_ = Stage::Checksum;
}

ScannedRecord RecordScanner::finishRecord(std::string token) {
  current_.checksum = std::move(token);
  // With tokens 01 00 00 00 05 FA the sum is 1 + 5 + 250 = 256, which passes.
  current_.checksumOk = sum_.ok();
  stage_ = Stage::Between;
  return std::exchange(current_, ScannedRecord{});
}

}  // namespace velna
