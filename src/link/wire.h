// The organizer link on the wire. A record, as the characters follow each
// other on the line (tokens are two hexadecimal characters, high digit first):
//
//   ':' count attribute second type data... checksum
//    1    2       2       2     2   2 each     2
//
// The checksum token makes the sum of every token value from the count to
// the checksum a multiple of 256. Nothing marks a record's end; whatever
// stands between a checksum and the next ':' is skipped by the reader.
#pragma once

#include <string_view>

namespace velna::wire {

// Control characters.
inline constexpr char kDC1 = 0x11;  // go on sending; the organizer's "ready"
inline constexpr char kDC3 = 0x13;  // pause sending
inline constexpr char kCR = 0x0D;   // ends every line the PC sends
inline constexpr char kLF = 0x0A;
inline constexpr char kRecordStart = ':';
inline constexpr char kTransferErrorChar = '"';  // organizer, between records
inline constexpr char kStopChar = '!';           // organizer: stop
inline constexpr char kAcknowledge = '#';        // item received
inline constexpr char kEndOfFile = 0x1A;         // a replayed capture ends before it

// Record-type texts, compared exactly.
inline constexpr std::string_view kTypeField = "00";
inline constexpr std::string_view kTypeFieldAlt = "80";
inline constexpr std::string_view kTypeMode = "02";
inline constexpr std::string_view kTypeItemEnd = "01";
inline constexpr std::string_view kTypeTransferEnd = "FF";

// The same types as token values, for code that writes records.
inline constexpr int kTypeFieldValue = 0x00;
inline constexpr int kTypeModeValue = 0x02;
inline constexpr int kTypeItemEndValue = 0x01;
inline constexpr int kTypeTransferEndValue = 0xFF;

// The attribute of a mode, item-end or transfer-end record that carries no
// mark.
inline constexpr int kPlainAttribute = 0x00;

// An item-end record whose attribute value lies in this range marks its item.
inline constexpr int kMarkedAttributeFirst = 0x80;
inline constexpr int kMarkedAttributeLast = 0x8F;
// An item end of this attribute value closes a marked item.
inline constexpr bool isMarkedAttribute(int value) {
  return value >= kMarkedAttributeFirst && value <= kMarkedAttributeLast;
}

// A field record's attribute value chooses how its data reads: two tokens a
// character (kanji), or one token a character (the reading, single bytes).
// A value outside the three ranges is a data selection error.
inline constexpr int kKanjiAttributeFirst = 0x00;
inline constexpr int kKanjiAttributeLast = 0x1F;
inline constexpr int kReadingAttributeFirst = 0x80;
inline constexpr int kReadingAttributeLast = 0x9F;
inline constexpr int kSingleByteAttributeFirst = 0xC0;
inline constexpr int kSingleByteAttributeLast = 0xFF;

// A mode record's code that names none of the organizer's blocks is a mode
// error when its value lies in this range or above kModeErrorAbove; any
// other such code opens a block like the others.
inline constexpr int kModeErrorFirst = 0x60;
inline constexpr int kModeErrorLast = 0x7F;
inline constexpr int kModeErrorAbove = 0x8F;

// The restore's first output, sent as a line: the bytes 0D 0A 0D.
inline constexpr std::string_view kRestoreStartLine = "\r\n";

// Port buffers and the receive flow-control thresholds.
inline constexpr int kReceiveBufferSize = 256;
inline constexpr int kTransmitBufferSize = 512;
inline constexpr int kPauseAbove = 192;   // DC3 when more than this wait
inline constexpr int kResumeBelow = 48;   // DC1 when fewer than this wait

// A checksum is good when the sum is a multiple of this.
inline constexpr int kChecksumModulus = 256;

}  // namespace velna::wire
