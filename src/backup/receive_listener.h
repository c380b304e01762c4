// What the record handlers of a backup decoded, told while they decode it,
// for tools that turn a stored capture into other forms. A live backup has
// no listener; the listing is written the same with or without one.
#pragma once

#include <string_view>

#include "backup/field_records.h"

namespace velna {

class ReceiveListener {
 public:
  virtual ~ReceiveListener() = default;
  // A mode record whose checksum is right; `modeCode` is the code it was
  // judged by (the latest mode code, as received).
  virtual void blockOpened(std::string_view modeCode) = 0;
  // A field record of a field kind: its data tokens follow.
  virtual void fieldStarted(FieldKind kind) = 0;
  // One character of the current field, its tokens as received: a Kanji
  // character as its high and low token, any other as `low` alone (`high`
  // empty). Told whether or not the listing shows it (userCharMode).
  virtual void fieldCharacter(std::string_view high, std::string_view low) = 0;
  // The current field's checksum token has been read.
  virtual void fieldEnded(bool checksumOk) = 0;
  // An item-end record whose checksum is right.
  virtual void itemEnded(bool marked) = 0;
};

}  // namespace velna
