// What ends a backup's receiving when the organizer's records do not: a
// file's failure (the capture, the listing, a stored capture's read) or the
// line's (link/port_failure.h).
#pragma once

#include <variant>

#include "base/files/program_file.h"
#include "link/port_failure.h"

namespace velna {

using ReceiveFailure = std::variant<FileIoFailure, PortFailure>;

}  // namespace velna
