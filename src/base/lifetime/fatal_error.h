// The kinds of fatal failure and their English report texts.
#pragma once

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

}  // namespace velna
