// An output file of the program (the listing, the capture): written through a
// buffer, keeping the first failure instead of ending anything. Small writes
// are gathered here, as far as the file allows (OutputFile::gatherSize), so
// that a character costs no call into the file.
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

namespace velna {

// A failure of one step on one file, as a value.
struct FileIoFailure {
  std::string doing;  // "creating", "reading", "writing", "syncing", "closing"
  std::string path;
  FileFailure failure;
  // "DOING PATH: reason", the location of the fatal report.
  [[nodiscard]] std::string location() const { return doing + " " + path + ": " + failure.reason; }
};

class ProgramFile {
 public:
  // `files` must outlive this object.
  explicit ProgramFile(FileSystem& files);
  ~ProgramFile();
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;

  // Creates or empties `path`; closes a file still open first. A refusal is
  // returned as "creating SHOWN", SHOWN being `shownName`, or `path` when
  // that is empty (a file written beside its final name is refused under
  // the name the user gave).
  [[nodiscard]] std::optional<FileIoFailure> create(const std::string& path,
                                                    const std::string& shownName = {});
  // Takes `file`, opened already under `path` (FileSystem::createPrivate),
  // as create would have opened it; closes a file still open first and
  // forgets an earlier failure.
  void adopt(std::unique_ptr<OutputFile> file, const std::string& path);
  // A refused write (a full disk) is kept as the failure ("writing") and
  // closes the file, keeping what was written before; from then on, and
  // when not open, bytes go nowhere.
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
  // Appends the bytes `write` puts at the place it is given, at most N: it
  // returns the end of what it put. They are put straight into the buffer
  // when it has room for N.
  template <std::size_t N, typename Write>
  void appendWritten(const Write& write) {
    if (static_cast<std::size_t>(room_ - next_) >= N) {
      next_ = write(next_);
      return;
    }
    std::array<char, N> bytes;
    const char* const end = write(bytes.data());
    append(std::string_view(bytes.data(), static_cast<std::size_t>(end - bytes.data())));
  }
  // Writes out the buffer and closes; does nothing when not open. A failure
  // is kept ("closing", unless one came before).
  void close();
  // Writes out the buffer, syncs the file to the storage and closes it, also
  // after a failure; nothing when not open. Returns the failure of these
  // steps ("writing", "syncing", "closing"), which it does not keep.
  [[nodiscard]] std::optional<FileIoFailure> finish();
  // The first failure of append or close since the file was opened.
  [[nodiscard]] const std::optional<FileIoFailure>& failure() const { return failure_; }
  [[nodiscard]] bool isOpen() const { return file_ != nullptr; }
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  // Closes the file if open; the failure of the close, if any, is the
  // caller's to keep or to drop.
  [[nodiscard]] std::optional<FileFailure> release();
  // Gathers what fits, appends what is gathered, then gathers the rest of
  // `bytes` or appends it as well.
  void appendDirectly(std::string_view bytes);
  // Appends what is gathered to the file; nothing is gathered afterwards.
  [[nodiscard]] std::optional<FileFailure> handOver();
  void keep(std::string doing, FileFailure failure);

  FileSystem& files_;
  std::unique_ptr<OutputFile> file_;
  std::string path_;
  std::optional<FileIoFailure> failure_;
  // The bytes gathered, sized to what the open file allows.
  std::vector<char> gathered_;
  char* next_ = nullptr;  // where the next byte gathered goes
  char* room_ = nullptr;  // the end of gathered_
};

}  // namespace velna
