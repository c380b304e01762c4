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

 private:
  FileSystem& inner_;
};

// Every file created is empty and takes anything; nothing can be read.
class NullFileSystem final : public FileSystem {
 public:
  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override;
  [[nodiscard]] Opened<InputFile> openForReading(const std::string& path) override;
};

}  // namespace velna::tools
