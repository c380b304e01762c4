// The file system edge: creating output files, putting them in place and
// reading input files.
// Paths are Shift-JIS bytes as the user typed them; the implementation maps
// them to the operating system's encoding. Failures come back as the
// program's own failure kinds, never as errno.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/lifetime/fatal_error.h"

namespace velna {

struct FileFailure {
  FatalError kind;
  std::string reason;  // a short English reason for the location suffix
  // The file the failure is told under when it is not the one the caller
  // named (a temporary that stands in the way); empty otherwise.
  std::string name = {};
};

class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Appends the bytes unchanged (the implementation may buffer them).
  [[nodiscard]] virtual std::optional<FileFailure> append(std::string_view bytes) = 0;
  // Writes out what is buffered and has the storage hold every byte written
  // so far (fsync), so that they survive a crash or a power cut. The file
  // stays open.
  [[nodiscard]] virtual std::optional<FileFailure> sync() = 0;
  // Writes out what is buffered, so that a reader of the file sees it (no
  // fsync). The file stays open.
  [[nodiscard]] virtual std::optional<FileFailure> flush() { return std::nullopt; }
  // Writes out what is buffered and closes the file. Nothing written before
  // a failure is lost.
  [[nodiscard]] virtual std::optional<FileFailure> close() = 0;
  // How many bytes a writer may gather before appending them: a file that
  // buffers its writes itself says how much it holds back. 0, the default:
  // every byte must reach the file when it is written (a file whose content
  // is looked at while it grows).
  [[nodiscard]] virtual std::size_t gatherSize() const { return 0; }
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  struct ReadResult {
    std::size_t count;  // 0 at the end of the file
    std::optional<FileFailure> failure;
  };
  // Reads up to `capacity` bytes into `buffer`.
  [[nodiscard]] virtual ReadResult read(char* buffer, std::size_t capacity) = 0;
};

// The files of a directory, "." and ".." left out.
struct Listed {
  std::vector<std::string> names;  // in the codec's inside encoding, where they have a form
  std::optional<FileFailure> failure;
};

template <typename File>
struct Opened {
  std::unique_ptr<File> file;  // null exactly when `failure` is set
  std::optional<FileFailure> failure;
};

// Keeps a file's name to its creator until it is released (destroyed):
// another run that asks for the same private name meanwhile is refused.
class FileHold {
 public:
  virtual ~FileHold() = default;
};

// A file created by createPrivate, and what keeps its name to this run.
struct PrivateFile {
  std::unique_ptr<OutputFile> file;  // null exactly when `failure` is set
  std::unique_ptr<FileHold> hold;    // outlives the file's close, to the rename
  std::optional<FileFailure> failure;
};

// Abstract so it can be replaced in tests; the real implementations are
// PosixFileSystem (file_system_posix.h) and WindowsFileSystem
// (file_system_windows.h), built as DiskFileSystem (disk_file_system.h).
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Creates the file, or empties it if it exists, for writing.
  [[nodiscard]] virtual Opened<OutputFile> create(const std::string& path) = 0;
  // Creates `path` afresh as this run's own file, for a temporary that is
  // renamed into place later: never through a symbolic link, never into a
  // file that is there already, and held (PrivateFile::hold) so that another
  // run cannot take the name while this one writes it or until it is
  // renamed. A name that another live run holds is refused, naming it ("being
  // written by another velna, process N", without the process where the
  // system does not tell it); a file of a run that ended
  // without removing it (held by none), or a link, FIFO or device in the
  // way, is removed first and never opened. A directory is refused. A
  // refusal for what stands at `path` itself carries `path` as its name.
  // Files that keep no such names refuse (the default).
  [[nodiscard]] virtual PrivateFile createPrivate(const std::string& path) {
    (void)path;
    return {nullptr, nullptr, FileFailure{FatalError::PathFileAccessError,
                                          "no private files on this file system"}};
  }
  // Opens an existing file for reading; a missing one is FileNotFound.
  [[nodiscard]] virtual Opened<InputFile> openForReading(const std::string& path) = 0;

  // Which file a name reaches, as the system tells files apart (a device
  // and an inode, a volume and a file index); zero where it does not.
  struct Identity {
    unsigned long long device = 0;
    unsigned long long file = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  struct Probe {
    bool exists = false;
    std::optional<FileFailure> failure;  // set when create would be refused
    // It exists and is no regular file (a device such as /dev/null, a FIFO):
    // to be written in place, never replaced by a rename.
    bool special = false;
    // Where `path` leads when it is a symbolic link (through a chain of
    // them): the name that is no link, whether or not it exists. Empty when
    // `path` is no link (or the file system has none).
    std::string target = {};
    // The file it reaches, when it exists.
    Identity identity = {};
  };
  // Whether `path` exists, and the refusal that create(path) would meet on
  // an existing file (a directory, no permission) — found without creating,
  // emptying or changing anything; `exists`, `special` and the refusal are
  // those of the file a link leads to. Where a name leads is what an open of
  // it reaches, decided by the system with its own protections (a link it
  // refuses to follow is a refusal here), never by a reading of the link
  // that an open would not confirm. A missing file, or a missing
  // directory, is `exists` false without a failure: create reports those.
  [[nodiscard]] virtual Probe probeForWriting(const std::string& path) = 0;
  // Gives the file `from` the name `to` in one step, replacing a file
  // already named `to`: at every moment `to` names either the old or the
  // new file. The new file takes the permissions of the one it replaces
  // only where the user owns that one, and never its set-user-ID, set-
  // group-ID or sticky bits; otherwise it keeps those it was created with.
  // Both names are in the same directory.
  [[nodiscard]] virtual std::optional<FileFailure> rename(const std::string& from,
                                                          const std::string& to) = 0;
  // Removes the file `path` (a temporary that is not to be put in place).
  // Files that keep no such names refuse (the default).
  [[nodiscard]] virtual std::optional<FileFailure> remove(const std::string& path) {
    (void)path;
    return FileFailure{FatalError::PathFileAccessError, "no files to remove on this file system"};
  }
  // The files beside `path`, in the directory it lies in, in no order:
  // each named as `path` would be, its directory written as there
  // ("d/TEL.VEL" gives "d/TEL.VEL", "d/TEL.MON", ...). Files that keep no
  // directories refuse (the default).
  [[nodiscard]] virtual Listed namesBeside(const std::string& path) {
    (void)path;
    return {{}, FileFailure{FatalError::PathFileAccessError, "no directories on this file system"}};
  }
  // Has the storage hold the directory that contains `path` (its entries
  // after create and rename), so that they survive a crash.
  [[nodiscard]] virtual std::optional<FileFailure> syncDirectoryOf(const std::string& path) = 0;
};

}  // namespace velna
