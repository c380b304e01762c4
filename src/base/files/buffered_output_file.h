// An output file that gathers bytes in a 64 KiB buffer before the system's
// writes, the part of the POSIX and the Windows output files that is no
// system's. A system's file gives its raw calls: one write, a sync, the
// close of its descriptor or handle.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/files/file_system.h"
#include "base/lifetime/stop_requests.h"

namespace velna {

class BufferedOutputFile : public OutputFile {
 public:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  // A buffer's worth with nothing held back goes out without a copy. A
  // failure is kept: every later append, sync and flush returns it.
  [[nodiscard]] std::optional<FileFailure> append(std::string_view bytes) final;
  [[nodiscard]] std::optional<FileFailure> sync() final;
  [[nodiscard]] std::optional<FileFailure> flush() final;
  // After a reported failure the rest of the buffer cannot be written; the
  // close then only releases the descriptor, so that it does not report
  // twice. A file that is no longer open (or never was) closes at once.
  [[nodiscard]] std::optional<FileFailure> close() final;
  [[nodiscard]] std::size_t gatherSize() const final { return kBufferSize; }

 protected:
  // `syncAtClose`: close() syncs before closing. With `stops` (may be null),
  // a write to an output whose writes can wait (writesCanWait: a pipe, a
  // FIFO, a terminal) fails as "stopped" once a stop request is pending,
  // checked before every write and after a signal interrupts one: a reader
  // that takes nothing never keeps a stop request waiting. A regular file's
  // writes never wait on a reader, and a stop never drops its bytes: what
  // was appended is written whatever is pending.
  BufferedOutputFile(bool syncAtClose, const StopRequests* stops);

  struct Written {
    std::size_t count;  // 0 with no failure: interrupted, to be tried again
    std::optional<FileFailure> failure;
  };
  // One write of the system, of up to all of `bytes`.
  [[nodiscard]] virtual Written writeSome(std::string_view bytes) = 0;
  // Has the storage hold every byte written so far.
  [[nodiscard]] virtual std::optional<FileFailure> syncStorage() = 0;
  [[nodiscard]] virtual bool isOpen() const = 0;
  // Whether a write may wait for as long as another program likes: true for
  // anything but a regular file (a disk file).
  [[nodiscard]] virtual bool writesCanWait() const = 0;
  // Closes the descriptor or handle (once open): the failure of the close.
  [[nodiscard]] virtual std::optional<FileFailure> closeStorage() = 0;

 private:
  std::optional<FileFailure> writeOut();
  // Writes all of `pending`, short and interrupted writes continued.
  std::optional<FileFailure> writeAll(std::string_view pending);

  const bool syncAtClose_;
  const StopRequests* const stops_;
  std::string buffer_;
  std::optional<FileFailure> failure_;
};

// The failure of a read or write that a pending stop request ends.
[[nodiscard]] FileFailure stoppedFailure();
// Whether `stops` (may be null) holds a pending stop request.
[[nodiscard]] bool stopPending(const StopRequests* stops);

}  // namespace velna
