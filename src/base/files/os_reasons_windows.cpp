/*
 * Maps Win32 error codes to a failure kind and a fixed English reason in a single switch without
 * state. Several codes share one answer, so callers see fewer distinct reasons than Windows has
 * errors. On the file side, codes arrive from fileFailureFor by way of osReason and osFailureKind,
 * and a code with no case gets a null reason.
 */
#include "base/files/os_reasons.h"

#include <windows.h>

namespace velna {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

}  // namespace

// The cast undoes the one to int in fileFailureFor, so the value compares with the unsigned Win32
// constants unchanged.
OsMeaning osMeaning(int error) {
  switch (static_cast<DWORD>(error)) {
    // Must remain FileNotFound, the one kind that osFailureKind adjusts to the operation.
    case ERROR_FILE_NOT_FOUND: return {FatalError::FileNotFound, "no such file or directory"};
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return {FatalError::PathNotFound, "no such file or directory"};
    case ERROR_DIRECTORY: return {FatalError::PathNotFound, "a part of the path is not a directory"};
    // Windows also gives this for a directory opened as a file; failureAt sorts that case out
    // before the table is asked.
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED: return {FatalError::PermissionDenied, "permission denied"};
    case ERROR_PRIVILEGE_NOT_HELD: return {FatalError::PermissionDenied, "operation not permitted"};
    case ERROR_WRITE_PROTECT: return {FatalError::PermissionDenied, "read-only file system"};
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return {FatalError::PathFileAccessError, "file busy"};
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return {FatalError::BadFileName, "name too long"};
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER: return {FatalError::BadFileName, "name not accepted"};
    // Also passed in by widePathOf itself for a path that is not valid UTF-8.
    case ERROR_NO_UNICODE_TRANSLATION: return {FatalError::BadFileName, "name not valid in this file system"};
    case ERROR_TOO_MANY_OPEN_FILES: return {FatalError::TooManyFiles, "too many open files"};
    case ERROR_NO_SYSTEM_RESOURCES: return {FatalError::TooManyFiles, "too many open files in the system"};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return {FatalError::DiskFull, "no space left on device"};
    case kErrorDiskQuotaExceeded: return {FatalError::DiskFull, "disk quota exceeded"};
    case ERROR_FILE_TOO_LARGE: return {FatalError::DiskFull, "file too large"};
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_BAD_COMMAND:
    case ERROR_NOT_READY:
    case ERROR_IO_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED: return {FatalError::DeviceIoError, "input/output error"};
    case ERROR_INVALID_HANDLE: return {FatalError::PathFileAccessError, "not open"};
    case ERROR_BAD_EXE_FORMAT: return {FatalError::PathFileAccessError, "not an executable format"};
    // A write to a pipe without a reader ends here; WindowsInputFile::read takes ERROR_BROKEN_PIPE
    // as the end of the file and does not ask.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: return {FatalError::PathFileAccessError, "the reading end is closed"};
    case ERROR_NOT_SAME_DEVICE: return {FatalError::PathFileAccessError, "on another file system"};
    case ERROR_BUSY:
    case ERROR_PIPE_BUSY: return {FatalError::PathFileAccessError, "busy"};
    case ERROR_CANT_RESOLVE_FILENAME: return {FatalError::PathFileAccessError, "a symbolic link"};
    // Also the answer when createPrivate has used up its attempts.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return {FatalError::PathFileAccessError, "kept there by someone else"};
    default: return {FatalError::PathFileAccessError, nullptr};
  }
}

}  // namespace velna
