// What an error of the operating system means, in the program's own words:
// a short English reason ("no such file or directory"), the same whatever
// the locale (strerror would answer in the locale's language and encoding,
// inside a report of the program's own). The one table of such reasons,
// for files and the serial port alike; unknown errors are "system error N".
#pragma once

#include <string>

namespace velna {

// `error` is an errno value; on Windows a Win32 error code (GetLastError),
// given the reason of the errno value that means the same ("permission
// denied" for ERROR_ACCESS_DENIED as for EACCES): never the system's
// message, which is in the system's language.
[[nodiscard]] std::string osReason(int error);

}  // namespace velna
