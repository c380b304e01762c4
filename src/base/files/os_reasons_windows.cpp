#include "base/files/os_reasons.h"

#include <windows.h>

namespace velna {

namespace {
// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;
}  // namespace

std::string osReason(int error) {
  switch (static_cast<DWORD>(error)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return "no such file or directory";
    case ERROR_DIRECTORY: return "a part of the path is not a directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED: return "permission denied";
    case ERROR_PRIVILEGE_NOT_HELD: return "operation not permitted";
    case ERROR_WRITE_PROTECT: return "read-only file system";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return "file busy";
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return "name too long";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER: return "name not accepted";
    case ERROR_NO_UNICODE_TRANSLATION: return "name not valid in this file system";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many open files";
    case ERROR_NO_SYSTEM_RESOURCES: return "too many open files in the system";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "no space left on device";
    case kErrorDiskQuotaExceeded: return "disk quota exceeded";
    case ERROR_FILE_TOO_LARGE: return "file too large";
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_BAD_COMMAND:
    case ERROR_NOT_READY:
    case ERROR_IO_DEVICE:
    case ERROR_DEVICE_NOT_CONNECTED: return "input/output error";
    case ERROR_INVALID_HANDLE: return "not open";
    case ERROR_BAD_EXE_FORMAT: return "not an executable format";
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: return "the reading end is closed";
    case ERROR_NOT_SAME_DEVICE: return "on another file system";
    case ERROR_BUSY:
    case ERROR_PIPE_BUSY: return "busy";
    case ERROR_CANT_RESOLVE_FILENAME: return "a symbolic link";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return "kept there by someone else";
    default: return "system error " + std::to_string(error);
  }
}

}  // namespace velna
