#include "link/link_protocol.h"

#include <climits>

#include "link/wire.h"

namespace velna {

namespace {

// The value of one hex digit, or -1 for any other character.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int hexValue(std::string_view token) {
  std::size_t pos = 0;
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    pos = 1;
  }
  int value = 0;
  for (; pos < token.size(); ++pos) {
    const int digit = digitValue(token[pos]);
    if (digit < 0) break;
    // Tokens are two characters; a longer text must not overflow.
    if (value > (INT_MAX >> 4)) break;
    value = value * 16 + digit;
  }
  return negative ? -value : value;
}

std::optional<RecordType> recordTypeOf(std::string_view type) {
  if (type == wire::kTypeField || type == wire::kTypeFieldAlt) return RecordType::Field;
  if (type == wire::kTypeMode) return RecordType::Mode;
  if (type == wire::kTypeItemEnd) return RecordType::ItemEnd;
  if (type == wire::kTypeTransferEnd) return RecordType::TransferEnd;
  return std::nullopt;
}

bool Checksum::ok() const {
  // The remainder of a negative multiple is 0 as well.
  return sum_ % wire::kChecksumModulus == 0;
}

char RecordReader::readChar() {
  const std::string c = port_.readChars(1);
  capture_.append(c);
  return c.at(0);
}

std::string RecordReader::readPair() {
  std::string pair = port_.readChars(2);
  capture_.append(pair);
  return pair;
}

RecordHeader RecordReader::readHeader() {
  checksum_.reset();
  RecordHeader header;
  const std::string count = readPair();
  header.count = hexValue(count);
  addToChecksum(header.count);
  header.attribute = readPair();
  addToChecksum(hexValue(header.attribute));
  header.second = readPair();
  addToChecksum(hexValue(header.second));
  header.type = readPair();
  addToChecksum(hexValue(header.type));
  return header;
}

void RecordReader::readChecksumPair() {
  const std::string token = readPair();
  addToChecksum(hexValue(token));
}

void ReceiveFlowControl::poll() {
  if (port_.pendingCount() > wire::kPauseAbove) {
    port_.writeLine(std::string_view(&wire::kDC3, 1));
    pauseSent_ = true;
  }
  // Characters keep arriving: the resume test takes a fresh count.
  const int waiting = port_.pendingCount();
  if (pauseSent_ && waiting < wire::kResumeBelow) {
    port_.writeLine(std::string_view(&wire::kDC1, 1));
    pauseSent_ = false;
  }
}

}  // namespace velna
