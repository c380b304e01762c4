/*
 * Gathers appended bytes and passes them to the system's raw calls in order, through one loop that
 * continues short writes. The first failure of a write or sync is kept in failure_, which the
 * public calls check before touching the storage again. Closing writes out the remainder, syncs if
 * asked to, and releases the storage in every case.
 */
#include "base/files/buffered_output_file.h"

namespace velna {

BufferedOutputFile::BufferedOutputFile(bool syncAtClose, const StopRequests* stops)
    : syncAtClose_(syncAtClose), stops_(stops) {
  buffer_.reserve(kBufferSize);
}

std::optional<FileFailure> BufferedOutputFile::append(std::string_view bytes) {
  if (failure_) return failure_;
  // The direct path needs an empty buffer, or these bytes would overtake those held back.
  if (buffer_.empty() && bytes.size() >= kBufferSize) return writeAll(bytes);
  buffer_.append(bytes);
  // The buffer may pass its nominal size: 65,000 bytes held plus 1,000 appended makes 66,000,
  // written out together.
  if (buffer_.size() >= kBufferSize) return writeOut();
  return std::nullopt;
}

std::optional<FileFailure> BufferedOutputFile::sync() {
  if (failure_) return failure_;
  if (std::optional<FileFailure> failure = writeOut()) return failure;
  failure_ = syncStorage();
  return failure_;
}

std::optional<FileFailure> BufferedOutputFile::flush() {
  if (failure_) return failure_;
  return writeOut();
}

std::optional<FileFailure> BufferedOutputFile::close() {
  if (!isOpen()) return std::nullopt;
  // Read before writeOut(), which sets failure_ itself: a failure that first appears during this
  // close must still be returned.
  const bool reported = failure_.has_value();
  std::optional<FileFailure> failure = reported ? std::nullopt : writeOut();
  if (!failure && !reported && syncAtClose_) failure = syncStorage();
  const std::optional<FileFailure> closeFailure = closeStorage();
  if (!failure && !reported) failure = closeFailure;
  return failure;
}

std::optional<FileFailure> BufferedOutputFile::writeOut() {
  const std::optional<FileFailure> failure = writeAll(buffer_);
  // Cleared after a failure as well; the kept failure_ then stops later appends from writing
  // beyond the gap.
  buffer_.clear();
  return failure;
}

std::optional<FileFailure> BufferedOutputFile::writeAll(std::string_view pending) {
  std::size_t done = 0;
  while (done < pending.size()) {
    // Tested on each pass, so a write that returned a count of 0 without failure is tried again
    // only while no stop is pending.
    if (writesCanWait() && stopPending(stops_)) {
      failure_ = stoppedFailure();
      break;
    }
    const Written written = writeSome(pending.substr(done));
    if (written.failure) {
      failure_ = written.failure;
      break;
    }
    done += written.count;
  }
  return failure_;
}

FileFailure stoppedFailure() { return {FatalError::PathFileAccessError, "stopped"}; }

bool stopPending(const StopRequests* stops) {
  return stops != nullptr && stops->pending() != StopRequest::None;
}

}  // namespace velna
