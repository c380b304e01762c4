// The kinds of fatal failure and their English report texts.
#pragma once

#include <string>
#include <string_view>

namespace velna {

enum class FatalError {
  FileNotFound,
  PathNotFound,
  PathFileAccessError,
  PermissionDenied,
  BadFileName,
  TooManyFiles,
  DiskFull,
  InputPastEndOfFile,
  DeviceUnavailable,
  CommunicationBufferOverflow,
  DeviceIoError,
};

// The report text of a kind, e.g. "File not found".
[[nodiscard]] std::string_view reportText(FatalError kind);

// The fatal report's line: the kind's text, then " (" `location` ")" when
// `location` is not empty, e.g. "Disk full (writing TEL.MON: No space left
// on device)".
[[nodiscard]] std::string reportLine(FatalError kind, std::string_view location);

}  // namespace velna
