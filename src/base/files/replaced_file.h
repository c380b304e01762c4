// The one way a file is replaced, for every output of every program: the
// new file is written as FINAL.part beside FINAL, synced, and renamed over
// it, so FINAL always names the older file or the whole new one (but for
// the moment between the two renames when the older file is kept).
// - nothing or a regular file under the name: replaced so, its permissions
//   kept where it is the user's own (never set-ID or sticky bits);
// - a link: followed as an open follows it (a link the system refuses is
//   refused), and its target replaced beside itself; the link stays;
// - a device or a FIFO: written in place (a FIFO no one reads is refused);
// - a directory, a file without write permission, a missing directory:
//   refused.
// The temporary is private and held from create to the rename, so a second
// writer of the name is refused before it changes anything; a name that
// leads elsewhere at the rename than when it was held is not replaced.
// Calling order: prepare, create, write and close, then putInPlace or keep.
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

  // Has putInPlace keep the earlier file under `kept` (beside the final
  // name, as kept_copies.h names it) instead of replacing it: the earlier
  // file is renamed so just before the new one takes its name. Nothing is
  // kept where no earlier file is there then, nor for a file written in place.
  void keepEarlierAs(std::string kept) { kept_ = std::move(kept); }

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
  // while it was written; not replaced"). An earlier file to be kept
  // (keepEarlierAs) is renamed just before its new one ("keeping FINAL as
  // KEPT: reason"); when the new one's rename then fails it takes its name
  // back. Stops at the first failure; what is not renamed stays under its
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
  std::string kept_;  // where the earlier file goes; empty: replaced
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
