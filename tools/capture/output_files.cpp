#include "capture/output_files.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "shell/file_system_posix.h"

namespace velna::tools {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

FileFailure writeFailure(int error) {
  switch (error) {
    case ENOSPC: return {FatalError::DiskFull, "no space left on device"};
    case EDQUOT: return {FatalError::DiskFull, "disk quota exceeded"};
    case EFBIG: return {FatalError::DiskFull, "file too large"};
    case EPIPE: return {FatalError::DeviceIoError, "standard output closed"};
    case EBADF: return {FatalError::DeviceIoError, "standard output not open"};
    default: return {FatalError::DeviceIoError, "system error " + std::to_string(error)};
  }
}

class StandardOutputFile final : public OutputFile {
 public:
  std::optional<FileFailure> append(std::string_view bytes) override {
    buffer_.append(bytes);
    if (buffer_.size() < kBufferSize) return std::nullopt;
    return flush();
  }
  // Standard output may be a pipe or a terminal; it is only written out.
  std::optional<FileFailure> sync() override { return flush(); }
  std::optional<FileFailure> close() override { return flush(); }
  std::size_t gatherSize() const override { return kBufferSize; }

 private:
  std::optional<FileFailure> flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t written = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
      if (written < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        buffer_.erase(0, done);
        return writeFailure(error);
      }
      done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
    return std::nullopt;
  }

  std::string buffer_;
};

bool isShiftJisLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Collects the Shift-JIS bytes and converts them a buffer at a time (the
// listing arrives a character at a time), never splitting a character.
class Utf8OutputFile final : public OutputFile {
 public:
  explicit Utf8OutputFile(std::unique_ptr<OutputFile> inner)
      : inner_(std::move(inner)), codec_(TextCodec::utf8()) {}

  std::optional<FileFailure> append(std::string_view bytes) override {
    pending_.append(bytes);
    if (pending_.size() < kBufferSize) return std::nullopt;
    std::size_t end = 0;
    while (end < pending_.size()) {
      const bool lead = isShiftJisLead(static_cast<unsigned char>(pending_[end]));
      if (lead && end + 1 == pending_.size()) break;
      end += lead ? 2 : 1;
    }
    const std::string whole = pending_.substr(0, end);
    pending_.erase(0, end);
    return inner_->append(codec_.toOutside(whole));
  }
  std::optional<FileFailure> sync() override {
    if (!pending_.empty()) {
      if (auto failure = inner_->append(codec_.toOutside(std::exchange(pending_, {})))) {
        return failure;
      }
    }
    return inner_->sync();
  }
  std::optional<FileFailure> close() override {
    if (!pending_.empty()) {
      if (auto failure = inner_->append(codec_.toOutside(std::exchange(pending_, {})))) {
        (void)inner_->close();
        return failure;
      }
    }
    return inner_->close();
  }
  std::size_t gatherSize() const override { return kBufferSize; }

 private:
  const std::unique_ptr<OutputFile> inner_;
  const TextCodec codec_;
  std::string pending_;
};

class NullOutputFile final : public OutputFile {
 public:
  std::optional<FileFailure> append(std::string_view) override { return std::nullopt; }
  std::optional<FileFailure> sync() override { return std::nullopt; }
  std::optional<FileFailure> close() override { return std::nullopt; }
};

}  // namespace

std::string describeFailure(const std::string& path, const FileFailure& failure) {
  return path + ": " + std::string(reportText(failure.kind)) + " (" + failure.reason + ")";
}

std::unique_ptr<OutputFile> standardOutput() { return std::make_unique<StandardOutputFile>(); }

ToolFileSystem::ToolFileSystem()
    : disk_(std::make_unique<PosixFileSystem>(TextCodec::shiftJis())) {}

Opened<OutputFile> ToolFileSystem::create(const std::string& path) {
  if (path == kStandardOutput) return {standardOutput(), std::nullopt};
  return disk_->create(path);
}

Opened<InputFile> ToolFileSystem::openForReading(const std::string& path) {
  return disk_->openForReading(path);
}

Opened<OutputFile> Utf8FileSystem::create(const std::string& path) {
  Opened<OutputFile> opened = inner_.create(path);
  if (opened.failure) return opened;
  return {std::make_unique<Utf8OutputFile>(std::move(opened.file)), std::nullopt};
}

Opened<OutputFile> NullFileSystem::create(const std::string&) {
  return {std::make_unique<NullOutputFile>(), std::nullopt};
}

Opened<InputFile> NullFileSystem::openForReading(const std::string&) {
  return {nullptr, FileFailure{FatalError::FileNotFound, "nothing to read"}};
}

}  // namespace velna::tools
