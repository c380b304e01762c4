// The two files of one backup, NAME.MON (the listing) and NAME.VEL (the
// capture), each a ReplacedFile (base/files/replaced_file.h, whose rule
// holds here as for every file the programs write): an earlier backup of the
// name is never touched while a transfer runs, and is replaced only by a
// complete new one.
//
// Calling order: create, then the listing and the capture are written, then
// finish once the transfer has ended and before any outcome is shown. Every
// ending of the program before finish finishes the files as an unfinished
// transfer (close). The failures of create and finish are returned for the
// transfer to report; only the ending path's close reports its own.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/files/capture_names.h"
#include "base/files/file_system.h"
#include "base/files/kept_copies.h"
#include "base/files/replaced_file.h"
#include "base/lifetime/program_end.h"
#include "backup/listing_file.h"
#include "backup/capture_file.h"

namespace velna {

// How the transfer that wrote the files ended.
enum class BackupEnding { Completed, Unfinished };

// Where the new files of a backup are once finish has run.
enum class BackupPlacement {
  None,         // not created: nothing was written
  Final,        // under NAME.VEL and NAME.MON (or written in place)
  Parts,        // under their .part names; an earlier NAME.VEL and NAME.MON,
                // where there were, unchanged
  CaptureOnly,  // NAME.VEL is the new capture, its listing still under its
                // .part name (the listing's rename failed); NAME.MON is an
                // earlier one
};

class BackupFiles final : public Closable {
 public:
  // A failure of one step on one of the files.
  struct Failure {
    FileFailure failure;
    std::string location;  // "creating TEL.MON", "renaming TEL.VEL.part: reason"
  };

  // `files` and `end` must outlive this object; so must `placement`, when
  // given, which is told where the files are whenever finish has run (also
  // on the program's ending path), and `earlier`, when given, which is told
  // at create whether an earlier NAME.VEL is there to be replaced (false
  // until then).
  BackupFiles(FileSystem& files, ProgramEnd& end, BackupPlacement* placement = nullptr,
              bool* earlier = nullptr);
  ~BackupFiles();
  BackupFiles(const BackupFiles&) = delete;
  BackupFiles& operator=(const BackupFiles&) = delete;

  // Creates NAME.MON.part and NAME.VEL.part for `names` (beside the files
  // links lead to), replacing any left by an earlier run that ended, and
  // registers with the program end. First checks that NAME.MON and
  // NAME.VEL may be replaced; a refusal (a directory, no permission, a bad
  // name) is returned as "creating NAME.MON: reason" (or NAME.VEL) before
  // anything is created. A .part name that is in the way (held by another
  // live backup, a directory) is returned as "creating NAME.MON.part:
  // reason", any other failure to create one (a missing directory) under
  // the final name; nothing is left behind then (a .part made for the
  // listing is removed again). Whether NAME.VEL exists, and which of the two
  // are written in place, is noted once both .part names are held, so that
  // no other writer of the names changes it.
  [[nodiscard]] std::optional<Failure> create(const CaptureNames& names);

  // Has a completed backup keep the earlier NAME.VEL and NAME.MON, both
  // under one number or both simple (kept_copies.h), as they are renamed
  // for the new pair; without it they are replaced. Before create.
  void keepEarlier(KeptCopies control) { kept_ = control; }

  // REQUIRES: created and not finished. Written to by the transfer.
  [[nodiscard]] ListingFile& listing() { return listing_; }
  [[nodiscard]] CaptureFile& capture() { return capture_; }

  // Flushes, syncs and closes both files, then puts them in place:
  // - Completed: NAME.VEL first, then NAME.MON, each by one rename, then
  //   each directory synced once; an ending between the two leaves the new
  //   capture (the one a restore sends) with an older listing. With
//   keepEarlier, the earlier pair's names are chosen first (a directory
//   that cannot be read is a failure: nothing is replaced), and each
//   earlier file is renamed just before its new one.
  // - Unfinished, or a write or sync failure here: where NAME.VEL did not
  //   exist at create (or is written in place), both take their final names
  //   as above; where it did, the earlier pair stays and the new files stay
  //   under their .part names.
  // On return what the files hold is on the storage under those names. The
  // first failure ("writing PATH: reason", "renaming PATH: reason") is
  // returned once the files are placed as far as they can be. Does nothing
  // when not created or finished already.
  [[nodiscard]] std::optional<Failure> finish(BackupEnding ending);

  // The program-end path: finish(Unfinished), its failure reported through
  // fatalError.
  void close() override;

 private:
  [[nodiscard]] std::optional<Failure> finishFiles();
  // Renames the .part files to their final names and syncs the directory;
  // notes in placement_ how far the renames came.
  [[nodiscard]] std::optional<Failure> takeFinalNames();
  // Names where the earlier files go, when they are kept.
  [[nodiscard]] std::optional<Failure> nameKeptFiles();
  void notePlacement(BackupPlacement placement) {
    if (placement_ != nullptr) *placement_ = placement;
  }

  FileSystem& files_;
  ProgramEnd& end_;
  ListingFile listing_;
  CaptureFile capture_;
  // Made anew by each create; null before the first.
  std::unique_ptr<ReplacedFile> listingFile_;
  std::unique_ptr<ReplacedFile> captureFile_;
  std::optional<KeptCopies> kept_;
  bool captureExisted_ = false;
  bool active_ = false;
  BackupPlacement* const placement_;
  bool* const earlier_;
};

}  // namespace velna
