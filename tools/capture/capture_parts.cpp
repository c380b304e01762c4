/*
 * Puts the parts of a capture out in their own order while the bytes arrive in the document's
 * order. Bytes enter through put, alone or from record, and are held or written as heldFor decides
 * from headWritten_, blocks_ and finish_. The calls that report something read change this state,
 * then release what waited for it, which goes through put again and is now written. A false passes
 * up through the callers, with the reason in refusal_ or failure_, or in neither when writeHead_
 * stopped.
 */
#include "capture/capture_parts.h"

#include <algorithm>

namespace velna::tools {

namespace {
constexpr std::string_view kSeparator = "\r\n";
constexpr std::size_t kPieceSize = 64 * 1024;
}  // namespace

void CaptureParts::Held::append(std::string_view bytes) {
  size += bytes.size();
  while (!bytes.empty()) {
    if (pieces.empty() || pieces.back().size() == kPieceSize) {
      pieces.emplace_back();
      pieces.back().reserve(kPieceSize);
    }
    const std::size_t taken = std::min(bytes.size(), kPieceSize - pieces.back().size());
    pieces.back().append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
  }
}

CaptureParts::CaptureParts(const CaptureBytesOut& out, std::function<bool()> writeHead)
    : out_(out), writeHead_(std::move(writeHead)) {}

// The limit is inclusive: 4194304 bytes may be held, and one more makes stopHolding write them out
// first, so that the new bytes follow them. Empty bytes return before any check, even for a part
// given up on.
bool CaptureParts::put(CapturePart part, std::string_view bytes) {
  if (bytes.empty()) return true;
  if (Held* held = heldFor(part)) {
    if (held->size + bytes.size() <= kHeldBytes) {
      held->append(bytes);
      return true;
    }
    if (!stopHolding(part)) return false;
  }
  if (const std::optional<std::string> late = lateFor(part)) return refuse(*late);
  return write(bytes);
}

bool CaptureParts::record(CapturePart part, std::optional<std::string_view> before,
                          std::string_view record) {
  if (before) {
    if (!put(part, *before)) return false;
  } else if (Held* held = heldFor(part)) {
    if (held->record) {
      if (!put(part, kSeparator)) return false;
    } else if (!held->separatorAt) {
      // Whether CR LF is needed here is not known until the part is released, so only the place is
      // kept: after a held gap of 10 bytes it is 10.
      held->separatorAt = held->size;
    }
  } else if (wroteRecord_) {
    if (!put(part, kSeparator)) return false;
  }
  if (!put(part, record)) return false;
  // put may have ended the holding, so heldFor is asked again: the record counts for the held part
  // or for what is already written.
  if (Held* held = heldFor(part)) {
    held->record = true;
  } else {
    wroteRecord_ = true;
  }
  return true;
}

void CaptureParts::beginBlock() {
  headWritten_ = false;
  headForced_ = false;
}

bool CaptureParts::headWritten() {
  headWritten_ = true;
  return release(items_, CapturePart::Blocks);
}

bool CaptureParts::blocksRead() {
  // Blocks given up on stay so, or lateFor would let their later bytes through.
  if (blocks_ == Seen::Open) blocks_ = Seen::Done;
  return releaseTop();
}

bool CaptureParts::finishRead() {
  if (finish_ == Seen::Open) finish_ = Seen::Done;
  return releaseTop();
}

bool CaptureParts::documentRead() {
  if (blocks_ == Seen::Open) blocks_ = Seen::Done;
  if (finish_ == Seen::Open) finish_ = Seen::Done;
  return releaseTop();
}

CaptureParts::Held* CaptureParts::heldFor(CapturePart part) {
  switch (part) {
    case CapturePart::Blocks: return nullptr;
    case CapturePart::Items: return headWritten_ ? nullptr : &items_;
    case CapturePart::Finish: return blocks_ != Seen::Open ? nullptr : &finishHeld_;
    case CapturePart::After:
      return blocks_ != Seen::Open && finish_ != Seen::Open ? nullptr : &after_;
  }
  return nullptr;
}

std::optional<std::string> CaptureParts::lateFor(CapturePart part) const {
  const auto late = [](std::string_view name, std::string_view waiting) {
    return "\"" + std::string(name) + "\" comes after more than " + std::to_string(kHeldBytes) +
           " bytes of \"" + std::string(waiting) + "\", which the capture holds after it; put it "
           "before them";
  };
  const bool ofBlocks = part == CapturePart::Blocks || part == CapturePart::Items;
  if (ofBlocks && blocks_ == Seen::GivenUp) return late("blocks", blocksGivenUpFor_);
  if (part == CapturePart::Finish && finish_ == Seen::GivenUp) return late("finish", "after");
  return std::nullopt;
}

bool CaptureParts::stopHolding(CapturePart part) {
  switch (part) {
    case CapturePart::Items:
      headForced_ = true;
      return writeHead_();
    case CapturePart::Finish:
      blocks_ = Seen::GivenUp;
      blocksGivenUpFor_ = "finish";
      return release(finishHeld_, CapturePart::Finish);
    case CapturePart::After:
      if (blocks_ == Seen::Open) {
        blocks_ = Seen::GivenUp;
        blocksGivenUpFor_ = "after";
      }
      if (finish_ == Seen::Open) finish_ = Seen::GivenUp;
      return release(finishHeld_, CapturePart::Finish) && release(after_, CapturePart::After);
    case CapturePart::Blocks: break;
  }
  return true;
}

bool CaptureParts::release(Held& held, CapturePart part) {
  Held taken = std::move(held);
  // Moving leaves size as it was, so the part is made anew and counts from nothing.
  held = Held{};
  std::size_t at = 0;  // the offset of the piece in what was held
  for (const std::string& piece : taken.pieces) {
    std::string_view bytes(piece);
    // The separator belongs to the piece that holds its offset: for 10 in a piece of 15 bytes, 10
    // go out, then CR LF if a record was written, then 5. At the very end of a piece it waits for
    // the next one.
    if (taken.separatorAt && *taken.separatorAt >= at && *taken.separatorAt < at + piece.size()) {
      const std::size_t before = *taken.separatorAt - at;
      if (!put(part, bytes.substr(0, before))) return false;
      if (wroteRecord_ && !put(part, kSeparator)) return false;
      bytes.remove_prefix(before);
    }
    if (!put(part, bytes)) return false;
    at += piece.size();
  }
  // A record not held after all: it follows at once.
  if (taken.separatorAt == at && wroteRecord_ && !put(part, kSeparator)) return false;
  if (taken.record) wroteRecord_ = true;
  return true;
}

bool CaptureParts::releaseTop() {
  if (blocks_ == Seen::Open) return true;
  // With the blocks read and the finish still open, what is held of the finish goes out and the
  // rest of it is written directly, while the after goes on waiting.
  if (!release(finishHeld_, CapturePart::Finish)) return false;
  if (finish_ == Seen::Open) return true;
  return release(after_, CapturePart::After);
}

bool CaptureParts::refuse(std::string reason) {
  if (!refusal_) refusal_ = std::move(reason);
  return false;
}

bool CaptureParts::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (failure_) return false;
    const std::string_view piece = bytes.substr(0, kPieceSize);
    failure_ = out_(piece);
    if (failure_) return false;
    bytes.remove_prefix(piece.size());
  }
  return true;
}

}  // namespace velna::tools
