// The output of an export: an output file written through a buffer, the
// first failure kept and nothing written after it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/files/file_system.h"

namespace velna::tools {

class ExportWriter {
 public:
  // `file` must outlive the writer.
  explicit ExportWriter(OutputFile& file) : file_(file) {}
  void put(std::string_view bytes);
  // Writes out the buffer, has the storage hold it (when `sync`) and closes
  // the file; the first failure met.
  [[nodiscard]] std::optional<FileFailure> close(bool sync);

 private:
  void flush();

  OutputFile& file_;
  std::string buffer_;
  std::optional<FileFailure> failure_;
};

}  // namespace velna::tools
