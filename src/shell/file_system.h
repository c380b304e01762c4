// The file system edge: creating output files and reading input files.
// Paths are Shift-JIS bytes as the user typed them; the implementation maps
// them to the operating system's encoding. Failures come back as the
// program's own failure kinds, never as errno.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/fatal_error.h"

namespace velna {

struct FileFailure {
  FatalError kind;
  std::string reason;  // a short English reason for the location suffix
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Appends the bytes unchanged (the implementation may buffer them).
  [[nodiscard]] virtual std::optional<FileFailure> append(std::string_view bytes) = 0;
  // Writes out what is buffered and closes the file. Nothing written before
  // a failure is lost.
  [[nodiscard]] virtual std::optional<FileFailure> close() = 0;
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  struct ReadResult {
    std::size_t count;  // 0 at the end of the file
    std::optional<FileFailure> failure;
  };
  // Reads up to `capacity` bytes into `buffer`.
  [[nodiscard]] virtual ReadResult read(char* buffer, std::size_t capacity) = 0;
};

template <typename File>
struct Opened {
  std::unique_ptr<File> file;  // null exactly when `failure` is set
  std::optional<FileFailure> failure;
};

// Abstract so it can be replaced in tests; the real implementation is
// PosixFileSystem (file_system_posix.h).
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Creates the file, or empties it if it exists, for writing.
  [[nodiscard]] virtual Opened<OutputFile> create(const std::string& path) = 0;
  // Opens an existing file for reading; a missing one is FileNotFound.
  [[nodiscard]] virtual Opened<InputFile> openForReading(const std::string& path) = 0;
};

}  // namespace velna
