/*
 * Opens each output through a ReplacedFile kept in pending_, which commit() then places as one
 * batch.
 */
#include "base/files/replacing_file_system.h"

#include <utility>

namespace velna {

ReplacingFileSystem::ReplacingFileSystem(TextCodec codec, const StopRequests* stops)
    : disk_(std::move(codec), stops) {}

Opened<OutputFile> ReplacingFileSystem::create(const std::string& path) {
  auto file = std::make_unique<ReplacedFile>(disk_, path);
  if (std::optional<FileFailure> refusal = file->prepare()) return {nullptr, refusal};
  ReplacedFile::Created created = file->create();
  if (created.failure) return {nullptr, created.failure};
  // Only a created file joins the batch, so a refused one cannot make a later commit fail.
  pending_.push_back(std::move(file));
  return {std::move(created.file), std::nullopt};
}

std::optional<ReplacingFileSystem::CommitFailure> ReplacingFileSystem::commit() {
  std::vector<ReplacedFile*> files;
  for (const std::unique_ptr<ReplacedFile>& file : pending_) files.push_back(file.get());
  const std::optional<ReplacedFile::PlacingFailure> failure =
      ReplacedFile::putInPlace(files, ReplacedFile::Writing::Complete);
  std::optional<CommitFailure> result;
  // The path is copied now, since `failure->file` points into pending_.
  if (failure) result = CommitFailure{failure->file->path(), failure->failure};
  // Destroys the entries, removing temporaries not renamed: if the second of three renames fails,
  // the first file stays in place.
  pending_.clear();
  return result;
}

}  // namespace velna
