// A stored capture read back for replaying: NAME.VEL as a sequence of bytes
// that ends at the file's physical end or just before its first 0x1A byte.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files/file_system.h"
#include "base/files/program_file.h"

namespace velna {

// Owns the open file: close or the reader's destruction (also while an
// ending unwinds the transfer) releases it. Failures are returned, never
// shown or ended on.
class CaptureReader {
 public:
  // How many bytes one read of the file asks for.
  static constexpr std::size_t kBufferSize = 4096;

  // A reader of `path`, not open yet.
  explicit CaptureReader(std::string path);
  CaptureReader(const CaptureReader&) = delete;
  CaptureReader& operator=(const CaptureReader&) = delete;

  // Opens the file for reading; a refusal comes back as "opening" the path
  // with the file system's kind (FileNotFound for a missing file). `files`
  // need not outlive the reader.
  [[nodiscard]] std::optional<FileIoFailure> open(FileSystem& files);
  // When what was read is used up and the end is not reached, reads the
  // next buffer. A failed read comes back as "reading" the path and reads
  // nothing. Afterwards hasBufferedByte() is false exactly at the end.
  [[nodiscard]] std::optional<FileIoFailure> fill();
  // True while a byte is left in what was already read from the file; never
  // reads.
  [[nodiscard]] bool hasBufferedByte() const { return position_ < size_; }
  // REQUIRES: hasBufferedByte(). Takes the next byte.
  [[nodiscard]] char next() { return buffer_[position_++]; }
  // Releases the file; nothing is left to read from then on. Idempotent.
  void close();

 private:
  const std::string path_;
  std::unique_ptr<InputFile> file_;
  std::vector<char> buffer_;
  std::size_t position_ = 0;
  std::size_t size_ = 0;
};

}  // namespace velna
