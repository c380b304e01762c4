// The files of the capture tool: the disk, standard output in place of a
// named file, a listing converted to UTF-8 on its way out, a sink, and the
// text of a file failure.
#pragma once

#include <memory>
#include <string>

#include "shell/file_system.h"
#include "shell/text_codec.h"

namespace velna::tools {

// The name that stands for standard output.
inline constexpr const char* kStandardOutput = "-";

// A file failure as the tool reports it: "NAME: kind (reason)".
[[nodiscard]] std::string describeFailure(const std::string& path, const FileFailure& failure);

// Standard output as an output file, written through a buffer; closing it
// writes the buffer out and leaves the descriptor open. The one place where
// the tool maps errno of standard output to a failure kind.
[[nodiscard]] std::unique_ptr<OutputFile> standardOutput();

// Files on disk, named by the bytes given (no conversion), and standard
// output for the name "-".
class ToolFileSystem final : public FileSystem {
 public:
  ToolFileSystem();
  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override;
  [[nodiscard]] Opened<InputFile> openForReading(const std::string& path) override;
  [[nodiscard]] Probe probeForWriting(const std::string& path) override {
    return disk_->probeForWriting(path);
  }
  [[nodiscard]] std::optional<FileFailure> rename(const std::string& from,
                                                  const std::string& to) override {
    return disk_->rename(from, to);
  }
  [[nodiscard]] std::optional<FileFailure> syncDirectoryOf(const std::string& path) override {
    return disk_->syncDirectoryOf(path);
  }

 private:
  std::unique_ptr<FileSystem> disk_;
};

// Creates its files through `inner` and converts what is written to them
// from Shift-JIS to UTF-8, a double-byte character never split. `inner` must
// outlive this object.
class Utf8FileSystem final : public FileSystem {
 public:
  explicit Utf8FileSystem(FileSystem& inner) : inner_(inner) {}
  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override;
  [[nodiscard]] Opened<InputFile> openForReading(const std::string& path) override {
    return inner_.openForReading(path);
  }
  [[nodiscard]] Probe probeForWriting(const std::string& path) override {
    return inner_.probeForWriting(path);
  }
  [[nodiscard]] std::optional<FileFailure> rename(const std::string& from,
                                                  const std::string& to) override {
    return inner_.rename(from, to);
  }
  [[nodiscard]] std::optional<FileFailure> syncDirectoryOf(const std::string& path) override {
    return inner_.syncDirectoryOf(path);
  }

 private:
  FileSystem& inner_;
};

// A file system whose files live nowhere: nothing exists beforehand, the
// files it creates cannot be renamed, and there is no directory to sync.
class NowhereFileSystem : public FileSystem {
 public:
  [[nodiscard]] Probe probeForWriting(const std::string&) override { return {}; }
  [[nodiscard]] std::optional<FileFailure> rename(const std::string&,
                                                  const std::string&) override {
    return FileFailure{FatalError::PathFileAccessError, "these files cannot be renamed"};
  }
  [[nodiscard]] std::optional<FileFailure> syncDirectoryOf(const std::string&) override {
    return std::nullopt;
  }
};

// Every file created is empty and takes anything; nothing can be read.
class NullFileSystem final : public NowhereFileSystem {
 public:
  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override;
  [[nodiscard]] Opened<InputFile> openForReading(const std::string& path) override;
};

}  // namespace velna::tools
