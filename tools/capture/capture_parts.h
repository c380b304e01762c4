// The bytes that build writes of a JSON document (capture_json.h), in the
// capture's order whatever the order of the document's properties. The
// capture is made of parts: the blocks (each block's "before" and mode
// record, its head, then its items), the finish and the after. The bytes of
// a part whose place depends on something not read yet are held, at most
// kHeldBytes of each part, far more than an organizer holds: a block's items
// until its head is written, the finish until the blocks are read, the after
// until the blocks and the finish are. A part that would hold more gives up
// waiting: what it waits for is taken as it stands (a block's head written
// as far as it is known, blocks or a finish not yet read taken as none), and
// bytes the document brings for it later are refused.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_json.h"

namespace velna::tools {

inline constexpr std::size_t kHeldBytes = 4 * 1024 * 1024;

enum class CapturePart {
  Blocks,  // a block's head, the gaps between blocks
  Items,   // the open block's items, their gaps
  Finish,
  After,
};

class CaptureParts {
 public:
  // `out` must outlive this object. `writeHead` writes the open block's head
  // (through record(CapturePart::Blocks, ...)) and calls headWritten(); it
  // is called when the block's items would hold more than kHeldBytes, and
  // returns false to stop.
  CaptureParts(const CaptureBytesOut& out, std::function<bool()> writeHead);

  // Bytes of `part` where they stand in it. False when they are refused
  // (refusal() says why), when writeHead stopped, or when `out` failed
  // (failure()).
  [[nodiscard]] bool put(CapturePart part, std::string_view bytes);
  // A record of `part`: after `before` where given, else after CR LF when
  // another record comes before it in the capture.
  [[nodiscard]] bool record(CapturePart part, std::optional<std::string_view> before,
                            std::string_view record);

  // A block begins: its items are held until its head is written.
  void beginBlock();
  // The open block's head is written: the items held go out, and so do
  // those that follow. The head is written once.
  [[nodiscard]] bool headWritten();
  [[nodiscard]] bool isHeadWritten() const { return headWritten_; }
  // The head was written before the block ended, its items waiting too long.
  [[nodiscard]] bool headForced() const { return headForced_; }
  // The document's "blocks" are read, its "finish", the whole document.
  [[nodiscard]] bool blocksRead();
  [[nodiscard]] bool finishRead();
  [[nodiscard]] bool documentRead();

  [[nodiscard]] const std::optional<std::string>& refusal() const { return refusal_; }
  [[nodiscard]] const std::optional<std::string>& failure() const { return failure_; }

 private:
  // Bytes held for a part, in pieces so that holding more never copies
  // what is held. A record without "before" first in it gets CR LF before
  // it (at separatorAt) only if a record comes before the part.
  struct Held {
    std::vector<std::string> pieces;
    std::size_t size = 0;
    std::optional<std::size_t> separatorAt;
    bool record = false;
    void append(std::string_view bytes);
  };
  // Whether "blocks" or "finish" is read: not yet, read whole, or given up
  // on because the part after it could not wait.
  enum class Seen { Open, Done, GivenUp };

  Held* heldFor(CapturePart part);
  [[nodiscard]] std::optional<std::string> lateFor(CapturePart part) const;
  bool stopHolding(CapturePart part);
  bool release(Held& held, CapturePart part);
  bool releaseTop();
  bool refuse(std::string reason);
  bool write(std::string_view bytes);

  const CaptureBytesOut& out_;
  const std::function<bool()> writeHead_;
  std::optional<std::string> refusal_;
  std::optional<std::string> failure_;
  bool wroteRecord_ = false;
  bool headWritten_ = true;  // no block open
  bool headForced_ = false;
  Seen blocks_ = Seen::Open;
  Seen finish_ = Seen::Open;
  std::string_view blocksGivenUpFor_;
  Held items_;
  Held finishHeld_;
  Held after_;
};

}  // namespace velna::tools
