#include "backup/backup_files.h"

namespace velna {

namespace {
constexpr std::string_view kPartialSuffix = ".part";
constexpr std::string_view kListingSuffix = ".MON";
constexpr std::string_view kCaptureSuffix = ".VEL";
}  // namespace

std::string partialName(const std::string& finalName) {
  return finalName + std::string(kPartialSuffix);
}

BackupFiles::BackupFiles(FileSystem& files, ProgramEnd& end)
    : files_(files), end_(end), listing_(files, end), capture_(files, end) {}

BackupFiles::~BackupFiles() {
  // Every ending path finishes the files before this runs; here they are
  // only released (the members close themselves), never put in place.
  if (active_) end_.registerClosed(*this);
}

void BackupFiles::create(const std::string& name) {
  listingPath_ = name + std::string(kListingSuffix);
  capturePath_ = name + std::string(kCaptureSuffix);
  for (const std::string* path : {&listingPath_, &capturePath_}) {
    const FileSystem::Probe probe = files_.probeForWriting(*path);
    if (probe.failure) {
      end_.fatalError(probe.failure->kind, "creating " + *path + ": " + probe.failure->reason);
    }
    if (path == &capturePath_) captureExisted_ = probe.exists;
  }
  listing_.create(partialName(listingPath_), listingPath_);
  capture_.create(partialName(capturePath_), capturePath_);
  active_ = true;
  end_.registerOpen(*this);
}

void BackupFiles::finish(BackupEnding ending) {
  if (!active_) return;
  active_ = false;
  end_.registerClosed(*this);
  std::optional<Failure> failure = finishFiles();
  const bool replace = ending == BackupEnding::Completed && !failure;
  if (replace || !captureExisted_) {
    std::optional<Failure> placing = takeFinalNames();
    if (!failure) failure = std::move(placing);
  }
  if (failure) end_.fatalError(failure->failure.kind, failure->location);
}

void BackupFiles::close() { finish(BackupEnding::Unfinished); }

std::optional<BackupFiles::Failure> BackupFiles::finishFiles() {
  std::optional<Failure> first;
  for (ProgramFile* file : {&listing_.file(), &capture_.file()}) {
    if (std::optional<FileFailure> failure = file->finish(); failure && !first) {
      first = Failure{*failure, file->failureLocation(*failure)};
    }
  }
  return first;
}

std::optional<BackupFiles::Failure> BackupFiles::takeFinalNames() {
  for (const std::string* path : {&listingPath_, &capturePath_}) {
    if (std::optional<FileFailure> failure = files_.rename(partialName(*path), *path)) {
      return Failure{*failure, "renaming " + partialName(*path) + ": " + failure->reason};
    }
  }
  if (std::optional<FileFailure> failure = files_.syncDirectoryOf(capturePath_)) {
    return Failure{*failure, "syncing the directory of " + capturePath_ + ": " + failure->reason};
  }
  return std::nullopt;
}

}  // namespace velna
