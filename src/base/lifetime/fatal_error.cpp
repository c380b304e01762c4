/*
 * Turns a failure kind into fixed English text and, given a place, into the single line that
 * ProgramEnd shows.
 */
#include "base/lifetime/fatal_error.h"

namespace velna {

// With no default in the switch, a compiler can warn of a kind that lacks a text. The views refer
// to string literals, so they stay valid for the whole run.
std::string_view reportText(FatalError kind) {
  switch (kind) {
    case FatalError::FileNotFound: return "File not found";
    case FatalError::PathNotFound: return "Path not found";
    case FatalError::PathFileAccessError: return "Path/File access error";
    case FatalError::PermissionDenied: return "Permission denied";
    case FatalError::BadFileName: return "Bad file name";
    case FatalError::TooManyFiles: return "Too many files";
    case FatalError::DiskFull: return "Disk full";
    case FatalError::InputPastEndOfFile: return "Input past end of file";
    case FatalError::DeviceUnavailable: return "Device unavailable";
    case FatalError::CommunicationBufferOverflow: return "Communication-buffer overflow";
    case FatalError::DeviceIoError: return "Device I/O error";
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer.
  return "Unknown failure";
}

std::string reportLine(FatalError kind, std::string_view location) {
  std::string line(reportText(kind));
  if (!location.empty()) {
    line += " (";
    line += location;
    line += ")";
  }
  return line;
}

}  // namespace velna
