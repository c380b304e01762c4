// An output file of the program (the listing, the capture): written through a
// buffer, registered with the program end while it is open so that every
// ending path leaves all written bytes on disk, and turning every failure into
// the fatal report of the fitting kind with the file's name.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/file_system.h"
#include "shell/program_end.h"

namespace velna {

class ProgramFile final : public Closable {
 public:
  // `files` and `end` must outlive this object.
  ProgramFile(FileSystem& files, ProgramEnd& end);
  ~ProgramFile();
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;

  // Creates or empties `path`; closes a file still open first. A refusal
  // ends the program through fatalError ("creating SHOWN: reason", SHOWN
  // being `shownName`, or `path` when that is empty: a file written beside
  // its final name is refused under the name the user gave).
  void create(const std::string& path, const std::string& shownName = {});
  // REQUIRES: open. A refused write (a full disk) closes the file, keeping
  // what was written before, and ends the program through fatalError.
  void append(std::string_view bytes);
  // Writes out the buffer and closes; does nothing when not open.
  void close() override;
  // Writes out the buffer, syncs the file to the storage and closes it, also
  // after a failure; nothing when not open. The failure is returned for the
  // caller to report (see failureLocation).
  [[nodiscard]] std::optional<FileFailure> finish();
  // "writing PATH: reason", the location of a failure of finish.
  [[nodiscard]] std::string failureLocation(const FileFailure& failure) const;
  [[nodiscard]] bool isOpen() const { return file_ != nullptr; }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  // Unregisters and closes the file if open; the failure of the close, if
  // any, is the caller's to report or to drop.
  [[nodiscard]] std::optional<FileFailure> release();

  FileSystem& files_;
  ProgramEnd& end_;
  std::unique_ptr<OutputFile> file_;
  std::string path_;
};

}  // namespace velna
