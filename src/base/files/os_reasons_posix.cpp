#include "base/files/os_reasons.h"

#include <cerrno>

namespace velna {

std::string osReason(int error) {
  switch (error) {
    case ENOENT: return "no such file or directory";
    case ENOTDIR: return "a part of the path is not a directory";
    case EACCES: return "permission denied";
    case EPERM: return "operation not permitted";
    case EROFS: return "read-only file system";
    case EISDIR: return "is a directory";
    case ETXTBSY: return "file busy";
    case ENAMETOOLONG: return "name too long";
    case EINVAL: return "name not accepted";
    case EILSEQ: return "name not valid in this file system";
    case EMFILE: return "too many open files";
    case ENFILE: return "too many open files in the system";
    case ENOSPC: return "no space left on device";
    case EDQUOT: return "disk quota exceeded";
    case EFBIG: return "file too large";
    case EIO: return "input/output error";
    case EBADF: return "not open";
    case ENOEXEC: return "not an executable format";
    case EPIPE: return "the reading end is closed";
    case EXDEV: return "on another file system";
    case EBUSY: return "busy";
    case ENXIO: return "a FIFO that no one reads";
    case ELOOP: return "a symbolic link";
    case EEXIST: return "kept there by someone else";
    default: return "system error " + std::to_string(error);
  }
}

}  // namespace velna
