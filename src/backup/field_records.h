// Field records (types "00" and "80"): one field of a data item.
#pragma once

#include <optional>

#include "backup/receive_context.h"
#include "backup/receive_listener.h"

namespace velna {

// The kind an attribute value chooses: Kanji for 00 to 1F, Reading for 80 to
// 9F, SingleByte for C0 to FF; none for any other value.
[[nodiscard]] std::optional<FieldKind> fieldKindOf(int attribute);

// The first attribute value of a kind's range (00, 80 or C0), which a writer
// of field records gives a field of that kind:
// fieldKindOf(firstAttributeOf(kind)) == kind.
[[nodiscard]] int firstAttributeOf(FieldKind kind);

// Handles one field record whose header has just been read: chooses the kind
// from the attribute, reads the data tokens and tells the listener the
// field's start, its characters and its line end, then reads the checksum
// token and checks the sum. Tokens that must be waited for are read a
// character at a time as they arrive, each after a check point, the flow
// control polled after its first token, and each character told before the
// next is read; a field the reader holds whole (RecordReader::held) is read
// with one check point. Continue, DataSelectionError (no token read),
// ChecksumError, or how the loop ends instead.
[[nodiscard]] RecordResult handleFieldRecord(const RecordHeader& header,
                                             ReceiveContext& context);

}  // namespace velna
