// What an error of the operating system means, in the program's own words:
// a short English reason ("no such file or directory"), the same whatever
// the locale (strerror would answer in the locale's language and encoding,
// inside a report of the program's own), and the failure kind a file
// operation that meets it reports. The one table of such meanings per
// system, for files and the serial port alike; unknown errors are
// "system error N", of kind PathFileAccessError.
#pragma once

#include <string>

#include "base/lifetime/fatal_error.h"

namespace velna {

// `error` is an errno value; on Windows a Win32 error code (GetLastError),
// given the reason of the errno value that means the same ("permission
// denied" for ERROR_ACCESS_DENIED as for EACCES): never the system's
// message, which is in the system's language.
[[nodiscard]] std::string osReason(int error);

// Whether the file is looked for to be read, where a missing one is the
// file's own absence, or for anything else, where it is its directory's.
enum class MissingFile { NotFound, PathNotFound };

// The failure kind of a file operation that met `error` (as for osReason).
// A missing file (ENOENT, ERROR_FILE_NOT_FOUND) is FileNotFound or
// PathNotFound as `missing` says.
[[nodiscard]] FatalError osFailureKind(int error, MissingFile missing);

// The system's table behind both (os_reasons_posix.cpp,
// os_reasons_windows.cpp): a missing file is FileNotFound in it.
struct OsMeaning {
  FatalError kind;
  const char* reason;  // null for an error of no known meaning
};
[[nodiscard]] OsMeaning osMeaning(int error);

}  // namespace velna
