/*
 * Defines the empty failure a listener reports until failuresIn replaces it.
 */
#include "backup/receive_listener.h"

namespace velna {

const std::optional<FileIoFailure> ReceiveListener::kNoFailure;

}  // namespace velna
