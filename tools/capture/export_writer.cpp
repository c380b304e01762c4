/*
 * Gathers pieces until at least 64 KiB are held, then appends them together; close writes the
 * remainder.
 */
#include "capture/export_writer.h"

namespace velna::tools {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}  // namespace

void ExportWriter::put(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferSize) flush();
}

void ExportWriter::flush() {
  if (!failure_ && !buffer_.empty()) failure_ = file_.append(buffer_);
  // Cleared after a failure too, or later puts would pile up.
  buffer_.clear();
}

std::optional<FileFailure> ExportWriter::close(bool sync) {
  flush();
  if (sync && !failure_) failure_ = file_.sync();
  // Closed even after a failure, which outranks this result.
  std::optional<FileFailure> closed = file_.close();
  return failure_ ? failure_ : closed;
}

}  // namespace velna::tools
