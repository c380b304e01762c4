// The files of the tools: names as given (no conversion), "-" for standard
// input or output, outputs that replace an older file only when complete,
// and the text of a file failure in a message.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/files/file_system.h"
#include "base/files/forwarding_file_system.h"
#include "base/files/replacing_file_system.h"
#include "base/files/standard_streams.h"

namespace velna::tools {

// The name that stands for standard input or output.
inline constexpr const char* kStandardOutput = kStandardStreamName;

// Where a file failed, as a message shows it inside its brackets:
// "DOING PATH: reason" (the failure's own name in place of PATH where it
// has one: the temporary in the way), the path shown through shownText and "-" as
// "standard input" (opening, reading) or "standard output" (anything else).
[[nodiscard]] std::string describeFailure(std::string_view doing, const std::string& path,
                                          const FileFailure& failure);

// Files on disk, named by the bytes given; standard input and output for
// the name "-". A file created on disk replaces an older one of its name
// only at commit() (base/files/replacing_file_system.h); what is not committed is
// removed when this object ends.
class ToolFileSystem final : public ForwardingFileSystem {
 public:
  // With `stops` (which must outlive this object), reads of every input,
  // standard input included, end as "stopped" at a stop request.
  explicit ToolFileSystem(const StopRequests* stops = nullptr);
  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override;
  [[nodiscard]] Opened<InputFile> openForReading(const std::string& path) override;
  [[nodiscard]] std::optional<ReplacingFileSystem::CommitFailure> commit() {
    return disk_.commit();
  }

 private:
  FileSystem& inner() override { return disk_; }

  const StopRequests* const stops_;
  ReplacingFileSystem disk_;
};

// Bytes already read from a file (to tell its kind by its start), then the
// rest of it. `rest` (may be null: nothing more) must outlive this object.
class PrefixedInput final : public InputFile {
 public:
  PrefixedInput(std::string prefix, InputFile* rest) : prefix_(std::move(prefix)), rest_(rest) {}
  [[nodiscard]] ReadResult read(char* buffer, std::size_t capacity) override;

 private:
  std::string prefix_;
  std::size_t offset_ = 0;
  InputFile* rest_;
};

// The first chunk of `file` (up to 64 KiB; empty at its end), read to tell
// its kind; give it to a PrefixedInput before the rest.
struct FirstChunk {
  std::string bytes;
  std::optional<FileFailure> failure;
};
[[nodiscard]] FirstChunk readFirstChunk(InputFile& file);

// Writes `bytes` to `path` whole through a ToolFileSystem of its own:
// created, written, closed and committed. Nothing, or where it failed
// ("creating X: reason" and the like).
[[nodiscard]] std::optional<std::string> writeWholeFile(const std::string& path,
                                                        std::string_view bytes);

// Whether `path` can be created for writing (a directory, a missing
// directory, a file or a directory without write permission cannot): the
// failure, as describeFailure gives it. Leaves nothing behind. "-" can.
[[nodiscard]] std::optional<std::string> checkWritable(const std::string& path);

}  // namespace velna::tools
