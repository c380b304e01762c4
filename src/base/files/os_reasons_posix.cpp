/*
 * Translates an errno value into a failure kind and a fixed English reason through a single
 * stateless switch, so the result depends on the number alone and not on which call failed.
 */
#include "base/files/os_reasons.h"

#include <cerrno>

namespace velna {

// The reasons are string literals, so the pointer stays valid for the whole run and is never
// freed. Two errno names with the same value on a platform cannot both be cases here.
OsMeaning osMeaning(int error) {
  switch (error) {
    case ENOENT: return {FatalError::FileNotFound, "no such file or directory"};
    // Met when a middle part is a regular file: opening "a/b" where "a" is one.
    case ENOTDIR: return {FatalError::PathNotFound, "a part of the path is not a directory"};
    case EACCES: return {FatalError::PermissionDenied, "permission denied"};
    case EPERM: return {FatalError::PermissionDenied, "operation not permitted"};
    case EROFS: return {FatalError::PermissionDenied, "read-only file system"};
    case EISDIR: return {FatalError::PathFileAccessError, "is a directory"};
    case ETXTBSY: return {FatalError::PathFileAccessError, "file busy"};
    case ENAMETOOLONG: return {FatalError::BadFileName, "name too long"};
    case EINVAL: return {FatalError::BadFileName, "name not accepted"};
    case EILSEQ: return {FatalError::BadFileName, "name not valid in this file system"};
    case EMFILE: return {FatalError::TooManyFiles, "too many open files"};
    case ENFILE: return {FatalError::TooManyFiles, "too many open files in the system"};
    case ENOSPC: return {FatalError::DiskFull, "no space left on device"};
    case EDQUOT: return {FatalError::DiskFull, "disk quota exceeded"};
    case EFBIG: return {FatalError::DiskFull, "file too large"};
    case EIO: return {FatalError::DeviceIoError, "input/output error"};
    case EBADF: return {FatalError::PathFileAccessError, "not open"};
    case ENOEXEC: return {FatalError::PathFileAccessError, "not an executable format"};
    // A write returns this only where SIGPIPE is ignored, blocked or handled; by default the
    // signal ends the process first.
    case EPIPE: return {FatalError::PathFileAccessError, "the reading end is closed"};
    case EXDEV: return {FatalError::PathFileAccessError, "on another file system"};
    case EBUSY: return {FatalError::PathFileAccessError, "busy"};
    // Opening a FIFO for writing with O_NONBLOCK gives this when it has no reader; without that
    // flag the open would wait.
    case ENXIO: return {FatalError::PathFileAccessError, "a FIFO that no one reads"};
    case ELOOP: return {FatalError::PathFileAccessError, "a symbolic link"};
    case EEXIST: return {FatalError::PathFileAccessError, "kept there by someone else"};
    case ENOTTY: return {FatalError::PathFileAccessError, "not a terminal"};
    // The kind is usable even here, but the reason must be tested for null before a string is
    // built from it.
    default: return {FatalError::PathFileAccessError, nullptr};
  }
}

}  // namespace velna
