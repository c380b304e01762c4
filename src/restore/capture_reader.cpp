/*
 * Serves a file's bytes from one reused buffer: open obtains the file, fill reloads the buffer
 * once next has used it up, and a null file_ makes further fills do nothing.
 */
#include "restore/capture_reader.h"

#include <algorithm>
#include <utility>

#include "link/wire.h"

namespace velna {

CaptureReader::CaptureReader(std::string path) : path_(std::move(path)), buffer_(kBufferSize) {}

std::optional<FileIoFailure> CaptureReader::open(FileSystem& files) {
  Opened<InputFile> opened = files.openForReading(path_);
  if (opened.failure) return FileIoFailure{"opening", path_, std::move(*opened.failure)};
  file_ = std::move(opened.file);
  return std::nullopt;
}

std::optional<FileIoFailure> CaptureReader::fill() {
  if (hasBufferedByte() || !file_) return std::nullopt;
  // Emptied before the read, so a failed one leaves no old bytes to take.
  position_ = 0;
  size_ = 0;
  const InputFile::ReadResult result = file_->read(buffer_.data(), buffer_.size());
  if (result.failure) return FileIoFailure{"reading", path_, *result.failure};
  const auto filled = buffer_.begin() + static_cast<std::ptrdiff_t>(result.count);
  const auto endMark = std::find(buffer_.begin(), filled, wire::kEndOfFile);
  // With the first 0x1A at index 5, bytes 0 to 4 remain readable.
  size_ = static_cast<std::size_t>(endMark - buffer_.begin());
  // The replay ends before a 0x1A; nothing after it is read.
  if (result.count == 0 || endMark != filled) file_.reset();
  return std::nullopt;
}

void CaptureReader::close() {
  file_.reset();
  // Drops bytes still unread when closed mid-buffer.
  position_ = 0;
  size_ = 0;
}

}  // namespace velna
