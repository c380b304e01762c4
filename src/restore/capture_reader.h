// A stored capture read back for replaying: NAME.VEL as a sequence of bytes
// that ends at the file's physical end or just before its first 0x1A byte.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_system.h"
#include "base/lifetime/program_end.h"

namespace velna {

// Registered with the program end while the file is open, like every open
// file, so that every ending path releases it.
class CaptureReader final : public Closable {
 public:
  // How many bytes one read of the file asks for.
  static constexpr std::size_t kBufferSize = 4096;

  // Opens `path` for reading. A missing file ends the program through
  // fatalError(FileNotFound, "opening PATH"); any other refusal through
  // fatalError with its own kind. `files` and `end` must outlive the reader.
  CaptureReader(FileSystem& files, ProgramEnd& end, std::string path);
  ~CaptureReader();
  CaptureReader(const CaptureReader&) = delete;
  CaptureReader& operator=(const CaptureReader&) = delete;

  // True while a byte is left before the end. Reads the file a buffer at a
  // time; a read failure ends the program through fatalError.
  [[nodiscard]] bool hasByte();
  // True while a byte is left in what was already read from the file; never
  // reads.
  [[nodiscard]] bool hasBufferedByte() const { return position_ < size_; }
  // REQUIRES: hasByte(). Takes the next byte.
  [[nodiscard]] char next() { return buffer_[position_++]; }
  // Releases the file and unregisters; hasByte() is false from then on.
  void close() override;

 private:
  void fill();

  ProgramEnd& end_;
  const std::string path_;
  std::unique_ptr<InputFile> file_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
};

}  // namespace velna
