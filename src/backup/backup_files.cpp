#include "backup/backup_files.h"

#include <vector>

namespace velna {

BackupFiles::BackupFiles(FileSystem& files, ProgramEnd& end, BackupPlacement* placement,
                         bool* earlier)
    : files_(files),
      end_(end),
      listing_(files),
      capture_(files),
      placement_(placement),
      earlier_(earlier) {
  notePlacement(BackupPlacement::None);
  if (earlier_ != nullptr) *earlier_ = false;
}

BackupFiles::~BackupFiles() {
  // Every ending path finishes the files before this runs; here they are
  // only released (the members close themselves), never put in place and
  // never removed.
  if (active_) end_.registerClosed(*this);
  for (ReplacedFile* file : {listingFile_.get(), captureFile_.get()}) {
    if (file != nullptr) file->keep();
  }
}

std::optional<BackupFiles::Failure> BackupFiles::create(const CaptureNames& names) {
  listingFile_ = std::make_unique<ReplacedFile>(files_, names.listing);
  captureFile_ = std::make_unique<ReplacedFile>(files_, names.capture);
  for (ReplacedFile* file : {listingFile_.get(), captureFile_.get()}) {
    if (std::optional<FileFailure> refusal = file->prepare()) {
      return Failure{*refusal, "creating " + file->path() + ": " + refusal->reason};
    }
  }
  // Both or neither: a start refused at the capture leaves no listing's
  // .part behind to tell a story of a backup that never ran.
  ReplacedFile::Created listing = listingFile_->create();
  ReplacedFile::Created capture =
      listing.failure ? ReplacedFile::Created{} : captureFile_->create();
  if (ReplacedFile::Created& refused = listing.failure ? listing : capture; refused.failure) {
    const FileFailure failure = *refused.failure;
    const std::string location = "creating " + refused.failedName + ": " + failure.reason;
    if (listing.file) (void)listing.file->close();
    listingFile_.reset();
    captureFile_.reset();
    return Failure{failure, location};
  }
  // Decided once both names are held: no other writer can change it now.
  captureExisted_ = captureFile_->existed();
  if (earlier_ != nullptr) *earlier_ = captureExisted_;
  listing_.file().adopt(std::move(listing.file), listingFile_->written());
  capture_.file().adopt(std::move(capture.file), captureFile_->written());
  active_ = true;
  end_.registerOpen(*this);
  return std::nullopt;
}

std::optional<BackupFiles::Failure> BackupFiles::finish(BackupEnding ending) {
  if (!active_) return std::nullopt;
  active_ = false;
  end_.registerClosed(*this);
  std::optional<Failure> failure = finishFiles();
  if (ending == BackupEnding::Completed && !failure) failure = nameKeptFiles();
  const bool replace = ending == BackupEnding::Completed && !failure;
  notePlacement(BackupPlacement::Parts);
  if (replace || !captureExisted_) {
    std::optional<Failure> placing = takeFinalNames();
    if (!failure) failure = std::move(placing);
  }
  // What is not in place stays under its .part name, free for the next run.
  listingFile_->keep();
  captureFile_->keep();
  return failure;
}

void BackupFiles::close() {
  if (std::optional<Failure> failure = finish(BackupEnding::Unfinished)) {
    end_.fatalError(failure->failure.kind, failure->location);
  }
}

std::optional<BackupFiles::Failure> BackupFiles::finishFiles() {
  std::optional<Failure> first;
  for (ProgramFile* file : {&listing_.file(), &capture_.file()}) {
    if (std::optional<FileIoFailure> failure = file->finish(); failure && !first) {
      first = Failure{failure->failure, failure->location()};
    }
  }
  return first;
}

std::optional<BackupFiles::Failure> BackupFiles::nameKeptFiles() {
  if (!kept_) return std::nullopt;
  const std::vector<ReplacedFile*> pair = {captureFile_.get(), listingFile_.get()};
  const KeptNames kept =
      keptNamesFor(files_, {pair[0]->finalName(), pair[1]->finalName()}, *kept_);
  if (kept.failure) {
    return Failure{*kept.failure,
                   "keeping " + pair[0]->finalName() + ": " + kept.failure->reason};
  }
  for (std::size_t i = 0; i < pair.size(); ++i) pair[i]->keepEarlierAs(kept.names[i]);
  return std::nullopt;
}

std::optional<BackupFiles::Failure> BackupFiles::takeFinalNames() {
  // The capture goes first: once it is in place, only the listing may lag.
  // What was written is put in place also after a failure: these names held
  // no earlier capture to keep.
  const std::optional<ReplacedFile::PlacingFailure> failure = ReplacedFile::putInPlace(
      {captureFile_.get(), listingFile_.get()}, ReplacedFile::Writing::AsFarAsItGot);
  const auto placed = [](const ReplacedFile& file) { return file.inPlace() || file.renamed(); };
  notePlacement(placed(*captureFile_) && placed(*listingFile_) ? BackupPlacement::Final
                : captureFile_->renamed()                     ? BackupPlacement::CaptureOnly
                                                              : BackupPlacement::Parts);
  if (failure) return Failure{failure->failure, failure->location};
  return std::nullopt;
}

}  // namespace velna
