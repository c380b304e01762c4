// Output files that replace an older file only when they are complete: each
// is written to a temporary file beside its final name (".NAME.tmp…" in the
// same directory), synced and closed, and commit() renames them into place.
// Whatever is not committed when this object ends is removed, and the older
// file stays as it was.
//
// A name that is a directory, or an existing file without write permission,
// is refused at create(). A name that exists and is no regular file (a
// device such as /dev/null, a FIFO) is written in place, as there is nothing
// to replace; a FIFO is opened without waiting, so one with no reader is
// refused. A symbolic link is followed: the file it names is replaced.
// On Windows the temporary is a private file (FileSystem::createPrivate),
// flushed at its close and moved into place written through; the names
// Windows takes for devices are refused, and a link at the name is
// replaced itself, not followed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files/file_system.h"
#include "base/files/forwarding_file_system.h"
#include "base/files/disk_file_system.h"
#include "base/text/text_codec.h"

namespace velna {

class ReplacingFileSystem final : public ForwardingFileSystem {
 public:
  // Paths are converted from Shift-JIS with `codec`, and reads end at a stop
  // request of `stops` (may be null), as by DiskFileSystem.
  explicit ReplacingFileSystem(TextCodec codec, const StopRequests* stops = nullptr);
  ~ReplacingFileSystem() override;
  ReplacingFileSystem(const ReplacingFileSystem&) = delete;
  ReplacingFileSystem& operator=(const ReplacingFileSystem&) = delete;

  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override;
  // Every other call as DiskFileSystem's.

  struct CommitFailure {
    std::string path;  // the name given to create()
    FileFailure failure;
  };
  // Renames every file created since the last commit into place, in the
  // order created, and syncs its directory. REQUIRES: each was closed; one
  // that was not, or whose close failed, is a failure and is removed. Stops
  // at the first failure.
  [[nodiscard]] std::optional<CommitFailure> commit();

 private:
  FileSystem& inner() override { return reader_; }

  struct Pending;
  const TextCodec codec_;
  const StopRequests* const stops_;
  DiskFileSystem reader_;
  std::vector<std::shared_ptr<Pending>> pending_;
  unsigned serial_ = 0;  // makes temporary names unique within the process
};

}  // namespace velna
