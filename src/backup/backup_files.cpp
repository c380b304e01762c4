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

std::string BackupFiles::Place::written() const { return inPlace ? path : partialName(path); }

BackupFiles::BackupFiles(FileSystem& files, ProgramEnd& end, BackupPlacement* placement)
    : files_(files), end_(end), listing_(files, end), capture_(files, end), placement_(placement) {
  notePlacement(BackupPlacement::None);
}

BackupFiles::~BackupFiles() {
  // Every ending path finishes the files before this runs; here they are
  // only released (the members close themselves), never put in place.
  if (active_) end_.registerClosed(*this);
}

void BackupFiles::create(const std::string& name) {
  listingPlace_ = {name + std::string(kListingSuffix)};
  capturePlace_ = {name + std::string(kCaptureSuffix)};
  for (Place* place : {&listingPlace_, &capturePlace_}) {
    const FileSystem::Probe probe = files_.probeForWriting(place->path);
    if (probe.failure) {
      end_.fatalError(probe.failure->kind,
                      "creating " + place->path + ": " + probe.failure->reason);
    }
    place->inPlace = probe.special;
    if (place == &capturePlace_) captureExisted_ = probe.exists && !probe.special;
  }
  create(listingPlace_, listing_.file(), listingHold_);
  create(capturePlace_, capture_.file(), captureHold_);
  active_ = true;
  end_.registerOpen(*this);
}

void BackupFiles::create(const Place& place, ProgramFile& file, std::unique_ptr<FileHold>& hold) {
  if (place.inPlace) {
    file.create(place.path);
    return;
  }
  const std::string part = partialName(place.path);
  PrivateFile created = files_.createPrivate(part);
  if (created.failure) {
    // Named as the user gave it, unless the .part name itself is in the way
    // (a directory, another run's file).
    const bool partInTheWay = files_.probeForWriting(part).exists;
    end_.fatalError(created.failure->kind, "creating " + (partInTheWay ? part : place.path) + ": " +
                                               created.failure->reason);
  }
  hold = std::move(created.hold);
  file.adopt(std::move(created.file), part);
}

void BackupFiles::finish(BackupEnding ending) {
  if (!active_) return;
  active_ = false;
  end_.registerClosed(*this);
  std::optional<Failure> failure = finishFiles();
  const bool replace = ending == BackupEnding::Completed && !failure;
  notePlacement(BackupPlacement::Parts);
  if (replace || !captureExisted_) {
    std::optional<Failure> placing = takeFinalNames();
    if (!failure) failure = std::move(placing);
  }
  listingHold_.reset();
  captureHold_.reset();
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
  bool renamed = false;
  for (const Place* place : {&capturePlace_, &listingPlace_}) {
    if (place->inPlace) continue;
    const std::string& path = place->path;
    if (std::optional<FileFailure> failure = files_.rename(partialName(path), path)) {
      return Failure{*failure, "renaming " + partialName(path) + ": " + failure->reason};
    }
    renamed = true;
    // The capture goes first: once it is in place, only the listing may lag.
    notePlacement(place == &capturePlace_ && !listingPlace_.inPlace ? BackupPlacement::CaptureOnly
                                                            : BackupPlacement::Final);
  }
  notePlacement(BackupPlacement::Final);
  if (!renamed) return std::nullopt;
  const std::string& path = capturePlace_.path;
  if (std::optional<FileFailure> failure = files_.syncDirectoryOf(path)) {
    return Failure{*failure, "syncing the directory of " + path + ": " + failure->reason};
  }
  return std::nullopt;
}

}  // namespace velna
