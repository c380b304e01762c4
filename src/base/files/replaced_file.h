// The one way the programs replace a file only when it is complete: the
// backup's capture and listing, the tools' outputs (-o), the software
// organizer's --save and --export. The new file is written beside the file
// it replaces under the temporary name FINAL.part, synced when it is
// closed, and renamed over FINAL in one step; then the directory is synced.
// At every moment FINAL names the older file or the whole new one.
//
// What is found under the name given decides how it is written, by one rule
// for every file of every program:
// - nothing, or a regular file: written as FINAL.part beside it and renamed
//   over it; a replaced file's permissions stay.
// - a symbolic link (or a chain of them): followed. FINAL is the file the
//   link leads to, replaced beside itself as `sed -i --follow-symlinks`
//   does: the temporary is FINAL.part in FINAL's directory, and the link
//   stays the link it was. So a backup NAME whose NAME.VEL is a link to
//   /x/T.VEL writes /x/T.VEL.part and renames it over /x/T.VEL. A link that
//   leads to no file yet has that file created so.
// - a device or a FIFO (also at the end of a link): written in place, as
//   there is nothing to replace and a rename would put a plain file in its
//   stead. A FIFO that no one reads is refused at once, never waited for.
// - a directory: refused; so are a file without write permission and a
//   missing directory.
//
// Where a name leads is what an open of it reaches, as the system decides
// with its own protections (FileSystem::probeForWriting): a link that
// another user planted in a shared sticky directory is refused, as an open
// through it is. The file found when the temporary is taken is the only one
// that may be replaced: just before the rename the name is looked at again,
// and when it leads elsewhere now (another file, another link target) the
// rename is refused and the new file stays under its temporary name.
// The replacing file keeps the permissions of the file it replaces only
// where that file is the user's own, without set-user-ID, set-group-ID or
// sticky bits; otherwise it has the usual mode (0666 less the umask).
//
// The temporary is this run's own (FileSystem::createPrivate): created
// afresh, never through a link and never into a file that is there
// already; one left by a run that ended is removed first, and the name is
// held until the rename, so that a second run that writes the same file
// meanwhile is refused before it changes anything. Whether a file was
// there to be replaced (existed()) is decided once the name is held.
//
// Calling order: prepare, create, the file is written and closed, then
// putInPlace (or keep, or neither: a temporary that is neither put in place
// nor kept is removed when this object ends).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files/file_system.h"

namespace velna {

// The name a file is written under until it replaces FINAL: FINAL.part.
[[nodiscard]] std::string partialName(const std::string& finalName);
// The temporary of the file that `path` names, as a ReplacedFile of it
// would write it now: the partialName of the file a link leads to, or of
// `path` itself (also when it cannot be looked at).
[[nodiscard]] std::string partialNameFor(FileSystem& files, const std::string& path);

class ReplacedFile {
 public:
  // The file that `path` names, written through `files` (which must outlive
  // this object). Nothing is looked at yet.
  ReplacedFile(FileSystem& files, std::string path);
  // Removes the temporary, unless it was put in place or kept.
  ~ReplacedFile();
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Looks at what `path` names and decides how it is written, changing
  // nothing. The refusal create() would meet under `path` itself (a
  // directory, no permission, a bad name, a link that leads round in a
  // circle), or nothing. A missing directory is for create to report.
  [[nodiscard]] std::optional<FileFailure> prepare();

  struct Created {
    std::unique_ptr<OutputFile> file;  // null exactly when `failure` is set
    std::optional<FileFailure> failure;
    // The name the failure is told under: the path as given, or the
    // temporary when it is what stands in the way (a directory, another
    // run's file).
    std::string failedName;
  };
  // REQUIRES: prepared without a refusal, not created before. Opens the file
  // under written(). A temporary is synced when it is closed, unless the
  // writer synced it after its last write already. Once the temporary is
  // held the name is looked at again: when it leads elsewhere than prepare
  // found, or is refused now, the temporary is removed and that is the
  // failure.
  [[nodiscard]] Created create();

  // Leaves the temporary under its name, released for the next run to
  // remove or replace; nothing else changes. Does nothing once put in place.
  void keep();

  [[nodiscard]] const std::string& path() const { return path_; }
  // The file the rename replaces: the path, or where its link leads.
  [[nodiscard]] const std::string& finalName() const { return final_; }
  // Where the bytes go: the temporary, or the path when written in place.
  [[nodiscard]] const std::string& written() const;
  // A device or a FIFO, written in place (known once prepared).
  [[nodiscard]] bool inPlace() const { return inPlace_; }
  // A file was there to be replaced (never one written in place): as
  // prepare found it, and once created, as it was when the name was held.
  [[nodiscard]] bool existed() const { return existed_; }
  // Written and closed without any failure.
  [[nodiscard]] bool complete() const;
  // Its temporary has taken the final name.
  [[nodiscard]] bool renamed() const { return renamed_; }

  // Which files putInPlace renames.
  enum class Writing {
    Complete,     // only those written and closed without any failure
    AsFarAsItGot  // also those whose writing failed or that were never closed
  };
  struct PlacingFailure {
    const ReplacedFile* file;  // the one whose step failed
    // "renaming WRITTEN: reason", "syncing the directory of FINAL: reason"
    std::string location;
    FileFailure failure;
  };
  // Puts `files` in place in the order given: each temporary is renamed over
  // its final name (a file written in place is there already), then every
  // directory a rename was made in is synced once, named by the first of
  // `files` whose final name lies in it. With Writing::Complete, a file not
  // complete() is a failure ("not written to its end") before anything is
  // renamed. A name that leads elsewhere now than when its temporary was
  // taken is not replaced ("replacing PATH: changed by another program
  // while it was written; not replaced"). Stops at the first failure; what is not renamed stays under its
  // temporary name until kept or removed. When this returns without a
  // failure the files are on the storage under their final names.
  // REQUIRES: every one created, all through the same file system.
  [[nodiscard]] static std::optional<PlacingFailure> putInPlace(
      const std::vector<ReplacedFile*>& files, Writing writing);

 private:
  struct State;
  class Output;
  // Removes the temporary and releases its name, unless renamed or kept.
  void dropTemporary();
  // Notes what `probe` found under the name: whether a file is there, which.
  void note(const FileSystem::Probe& probe);
  // The refusal when the name now leads elsewhere than to final_ (or to
  // another kind of file), or is refused. `settle`: notes what is there
  // now; otherwise it must be nothing or the file noted.
  [[nodiscard]] std::optional<FileFailure> unmoved(bool settle);

  FileSystem& files_;
  const std::string path_;
  std::string final_;
  std::string temporary_;
  bool inPlace_ = false;
  bool existed_ = false;
  bool renamed_ = false;
  FileSystem::Identity identity_;
  // Keeps the temporary's name to this run until it is renamed or kept;
  // while it is held, the temporary is this object's to remove.
  std::unique_ptr<FileHold> hold_;
  std::shared_ptr<State> state_;  // shared with the file created
};

}  // namespace velna
