// The files of the capture tool beside those of every tool
// (common/tool_files.h): a listing converted to UTF-8 on its way out, a sink,
// and the place of a failure in a program end's report.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/file_system.h"
#include "shell/text_codec.h"
#include "common/tool_files.h"

namespace velna::tools {

// The bracketed part of a program end's report: "Disk full (writing X:
// reason)" gives "writing X: reason", "-" there named as the standard
// stream, the whole shown through shownText. Empty when the report has no
// such part (a break, a termination).
[[nodiscard]] std::string reportLocation(std::string_view report);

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
