/*
 * Hands a stored capture to its caller one byte at a time out of a 4096-byte buffer. hasByte()
 * refills the buffer once its bytes are used up, and next() only moves the position, so the caller
 * has to ask before it takes. The program end is told when the file opens and when it is released.
 */
#include "restore/capture_reader.h"

#include <algorithm>
#include <utility>

#include "link/wire.h"

namespace velna {

CaptureReader::CaptureReader(FileSystem& files, ProgramEnd& end, std::string path)
    : end_(end), path_(std::move(path)), buffer_(kBufferSize) {
  Opened<InputFile> opened = files.openForReading(path_);
  if (opened.failure) {
    std::string location = "opening " + path_;
    if (opened.failure->kind != FatalError::FileNotFound && !opened.failure->reason.empty()) {
      location += ": " + opened.failure->reason;
    }
    end_.fatalError(opened.failure->kind, location);
  }
  file_ = std::move(opened.file);
  end_.registerOpen(*this);
}

CaptureReader::~CaptureReader() { end_.registerClosed(*this); }

bool CaptureReader::hasByte() {
  // One fill is enough: it either brings at least one byte or sets ended_.
  if (position_ == size_ && !ended_) fill();
  return position_ < size_;
}

void CaptureReader::fill() {
  position_ = 0;
  size_ = 0;
  const InputFile::ReadResult result = file_->read(buffer_.data(), buffer_.size());
  if (result.failure) {
    // A read that a stop request ended is the stop, not a file's failure.
    end_.checkPoint();
    end_.fatalError(result.failure->kind, "reading " + path_ + ": " + result.failure->reason);
  }
  const auto filled = buffer_.begin() + static_cast<std::ptrdiff_t>(result.count);
  const auto endMark = std::find(buffer_.begin(), filled, wire::kEndOfFile);
  // With a 0x1A at index 10, size_ becomes 10 and the reader has ended; a short read alone does
  // not end it.
  size_ = static_cast<std::size_t>(endMark - buffer_.begin());
  // The replay ends before a 0x1A; nothing after it is read.
  if (result.count == 0 || endMark != filled) {
    file_.reset();
    ended_ = true;
    end_.registerClosed(*this);
  }
}

void CaptureReader::close() {
  end_.registerClosed(*this);
  file_.reset();
  ended_ = true;
  position_ = 0;
  size_ = 0;
}

}  // namespace velna
