#include "backup/backup_files.h"

namespace velna {

namespace {
constexpr std::string_view kListingSuffix = ".MON";
constexpr std::string_view kCaptureSuffix = ".VEL";
}  // namespace

BackupFiles::BackupFiles(FileSystem& files, ProgramEnd& end, BackupPlacement* placement)
    : files_(files), end_(end), listing_(files, end), capture_(files, end), placement_(placement) {
  notePlacement(BackupPlacement::None);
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

void BackupFiles::create(const std::string& name) {
  listingFile_ = std::make_unique<ReplacedFile>(files_, name + std::string(kListingSuffix));
  captureFile_ = std::make_unique<ReplacedFile>(files_, name + std::string(kCaptureSuffix));
  for (ReplacedFile* file : {listingFile_.get(), captureFile_.get()}) {
    if (std::optional<FileFailure> refusal = file->prepare()) {
      end_.fatalError(refusal->kind, "creating " + file->path() + ": " + refusal->reason);
    }
  }
  captureExisted_ = captureFile_->existed();
  create(*listingFile_, listing_.file());
  create(*captureFile_, capture_.file());
  active_ = true;
  end_.registerOpen(*this);
}

void BackupFiles::create(ReplacedFile& replaced, ProgramFile& file) {
  ReplacedFile::Created created = replaced.create();
  if (created.failure) {
    end_.fatalError(created.failure->kind,
                    "creating " + created.failedName + ": " + created.failure->reason);
  }
  file.adopt(std::move(created.file), replaced.written());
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
  // What is not in place stays under its .part name, free for the next run.
  listingFile_->keep();
  captureFile_->keep();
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
