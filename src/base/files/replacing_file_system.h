// A file system whose outputs replace an older file only when they are
// complete, each by a ReplacedFile (replaced_file.h, where the rule for
// links, devices, FIFOs and directories is stated): create() writes the
// file beside its final name, and commit() puts every file created since
// the last commit in place. Whatever is not committed when this object ends
// is removed, and the older file stays as it was.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files/file_system.h"
#include "base/files/disk_file_system.h"
#include "base/files/forwarding_file_system.h"
#include "base/files/replaced_file.h"
#include "base/text/text_codec.h"

namespace velna {

class ReplacingFileSystem final : public ForwardingFileSystem {
 public:
  // Paths are converted from Shift-JIS with `codec`, and reads and writes
  // end at a stop request of `stops` (may be null), as by DiskFileSystem.
  explicit ReplacingFileSystem(TextCodec codec, const StopRequests* stops = nullptr);
  ReplacingFileSystem(const ReplacingFileSystem&) = delete;
  ReplacingFileSystem& operator=(const ReplacingFileSystem&) = delete;

  // Refused as ReplacedFile::prepare and create refuse, under the path; a
  // temporary in the way is the failure's name (FileSystem::createPrivate).
  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override;
  // Every other call as DiskFileSystem's.

  struct CommitFailure {
    std::string path;  // the name given to create()
    FileFailure failure;
  };
  // Puts every file created since the last commit in place, in the order
  // created (ReplacedFile::putInPlace). REQUIRES: each was closed; when one
  // was not, or a write or its close failed, none is put in place. Stops at
  // the first failure; what is not in place then is removed.
  [[nodiscard]] std::optional<CommitFailure> commit();

 private:
  FileSystem& inner() override { return disk_; }

  DiskFileSystem disk_;
  std::vector<std::unique_ptr<ReplacedFile>> pending_;
};

}  // namespace velna
