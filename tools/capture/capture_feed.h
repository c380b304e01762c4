// A stored capture as the feed of the backup's record reader, so that the
// backup's own receive loop decodes it: the file is handed over a buffer at
// a time. Where a live backup would wait for the organizer, at the end of
// the file, the feed ends (CharacterFeed::Refill::Ended); a read of the file
// that fails ends it as Failed ("reading NAME").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/file_system.h"
#include "backup/character_feed.h"

namespace velna::tools {

// Where the characters the backup reads go, in the order it reads them.
class CaptureTape {
 public:
  virtual ~CaptureTape() = default;
  // The next characters read; `characters` is valid during the call only.
  virtual void append(std::string_view characters) = 0;
};

class CaptureFeed final : public CharacterFeed {
 public:
  // `capture` must outlive the feed; `name` names it in a read's failure.
  CaptureFeed(InputFile& capture, std::string name);

  // Bytes taken from the file so far and read (at its end: the file's size).
  [[nodiscard]] std::uint64_t consumed() const;
  // From now on every character read goes to `*tape` (none: nullptr), which
  // must outlive the reads: those of a buffer when the next is filled, those
  // read since then at recordTaken. At the end of the file the bytes of a
  // token cut short follow, read though never handed over. Memory stays one
  // buffer whatever the tape is given.
  void recordInto(CaptureTape* tape) { tape_ = tape; }
  // Hands the tape every character read so far that it does not have yet.
  void recordTaken();
  // Bytes taken from the file and not yet read (at its end: none); at most
  // one buffer.
  [[nodiscard]] std::string_view unread() const;

 private:
  [[nodiscard]] Refill refill(std::size_t count) override;
  // Makes at least `count` bytes of the file follow `*start` in the buffer,
  // and sets `*start` to where they start now; or returns how the feed ended
  // instead.
  [[nodiscard]] Refill fill(std::size_t& start, std::size_t count);
  // The buffer's position of the next character to read.
  [[nodiscard]] std::size_t nextPosition() const;
  // Hands the tape the buffer's characters from `recorded_` to `position`.
  void recordUpTo(std::size_t position);

  InputFile& capture_;
  const std::string name_;
  std::vector<char> buffer_;
  std::size_t filled_ = 0;       // bytes of the file in the buffer
  std::size_t handedEnd_ = 0;    // the end of what was put at hand
  std::size_t recorded_ = 0;     // the buffer's characters before it are on the tape
  std::uint64_t fileBytes_ = 0;  // read from the file so far
  bool ended_ = false;  // the file ended
  CaptureTape* tape_ = nullptr;
};

}  // namespace velna::tools
