// What the command mode looks up about files around a transfer: whether a
// name names something, and how many bytes a file holds. Nothing is
// written; a file that cannot be read counts as far as it could be.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/files/file_system.h"

namespace velna {

// Whether something is there under `path`: a name that cannot even be
// looked up (too long, not valid) names nothing.
[[nodiscard]] bool exists(FileSystem& files, const std::string& path);

// The bytes of the file `path` before its first byte `end` (its whole size
// without one), as far as it can be read; none when it cannot be opened.
[[nodiscard]] std::optional<std::uint64_t> bytesBefore(FileSystem& files, const std::string& path,
                                                       std::optional<char> end);

}  // namespace velna
