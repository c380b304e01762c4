// An output file of the program (the listing, the capture): written through a
// buffer, registered with the program end while it is open so that every
// ending path leaves all written bytes on disk, and turning every failure into
// the fatal report of the fitting kind with the file's name. Small writes are
// gathered here, as far as the file allows (OutputFile::gatherSize), so that
// a character costs no call into the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/file_system.h"
#include "base/lifetime/program_end.h"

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
  // Takes `file`, opened already under `path` (FileSystem::createPrivate),
  // as create would have opened it; closes a file still open first.
  void adopt(std::unique_ptr<OutputFile> file, const std::string& path);
  // REQUIRES: open. A refused write (a full disk) closes the file, keeping
  // what was written before, and ends the program through fatalError.
  void append(std::string_view bytes) {
    if (bytes.size() > static_cast<std::size_t>(room_ - next_)) {
      appendDirectly(bytes);
      return;
    }
    // Nothing to copy may meet a file that gathers nothing (no buffer).
    if (bytes.empty()) return;
    std::memcpy(next_, bytes.data(), bytes.size());
    next_ += bytes.size();
  }
  // Appends the first `size` of `bytes` (REQUIRES: size <= N).
  template <std::size_t N>
  void append(const std::array<char, N>& bytes, std::size_t size) {
    if (static_cast<std::size_t>(room_ - next_) < N) {
      append(std::string_view(bytes.data(), size));
      return;
    }
    std::memcpy(next_, bytes.data(), N);
    next_ += size;
  }
  // Writes out the buffer and closes; does nothing when not open.
  void close() override;
  // Writes out the buffer, syncs the file to the storage and closes it, also
  // after a failure; nothing when not open. The failure is returned for the
  // caller to report (see failureLocation).
  [[nodiscard]] std::optional<FileFailure> finish();
  // "writing PATH: reason" (or "syncing", "closing": the step that failed),
  // the location of a failure of finish.
  [[nodiscard]] std::string failureLocation(const FileFailure& failure) const;
  [[nodiscard]] bool isOpen() const { return file_ != nullptr; }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  // Unregisters and closes the file if open; the failure of the close, if
  // any, is the caller's to report or to drop.
  [[nodiscard]] std::optional<FileFailure> release();
  // Gathers what fits, appends what is gathered, then gathers the rest of
  // `bytes` or appends it as well.
  void appendDirectly(std::string_view bytes);
  // Appends what is gathered to the file; nothing is gathered afterwards.
  [[nodiscard]] std::optional<FileFailure> handOver();
  [[noreturn]] void failAppend(const FileFailure& failure);

  FileSystem& files_;
  ProgramEnd& end_;
  std::unique_ptr<OutputFile> file_;
  std::string path_;
  std::string failedDoing_ = "writing";  // the step of finish that failed
  // The bytes gathered, sized to what the open file allows.
  std::vector<char> gathered_;
  char* next_ = nullptr;  // where the next byte gathered goes
  char* room_ = nullptr;  // the end of gathered_
};

}  // namespace velna
