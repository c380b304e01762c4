// The file system of the machine the program runs on, for the programs to
// build without naming a platform: PosixFileSystem (file_system_posix.h)
// on Linux, WindowsFileSystem (file_system_windows.h) on Windows. Every
// call is theirs.
#pragma once

#include <memory>

#include "base/files/forwarding_file_system.h"
#include "base/lifetime/stop_requests.h"
#include "base/text/text_codec.h"

namespace velna {

class DiskFileSystem final : public ForwardingFileSystem {
 public:
  // Paths are Shift-JIS converted with `codec` (or, with a codec that
  // passes text through, the outside's bytes): on Windows into UTF-16
  // (widePathOf). With `stops`, which must outlive the files, reads end at a
  // stop request, and so do writes to a file that can keep them waiting (a
  // FIFO), never those of a regular file: a stop drops none of its bytes.
  explicit DiskFileSystem(TextCodec codec, const StopRequests* stops = nullptr);
  ~DiskFileSystem() override;
  DiskFileSystem(const DiskFileSystem&) = delete;
  DiskFileSystem& operator=(const DiskFileSystem&) = delete;

 private:
  FileSystem& inner() override { return *disk_; }

  const std::unique_ptr<FileSystem> disk_;
};

}  // namespace velna
