// The stream console's ends on Windows: standard input and output when they
// are not both a console. A pipe or a file gets and gives bytes as they are
// (no line-end translation); a console among the two is read and written
// as UTF-16 and gives and takes UTF-8. A helper thread does the reads that
// may block, so that a stop request wakes every wait, also on a pipe.
#pragma once

#include <memory>
#include <string_view>

#include "base/console/console_handles_windows.h"
#include "base/console/console_stream_ends.h"

namespace velna {

class WindowsStreamEnds final : public StreamEnds {
 public:
  // `input` and `output` are the handles (not owned), `stopEvent` an event
  // that is signalled while a stop request is pending; each must outlive
  // this.
  WindowsStreamEnds(void* input, void* output, void* stopEvent);
  // A read under way finishes on the helper thread, which then ends.
  ~WindowsStreamEnds() override;
  WindowsStreamEnds(const WindowsStreamEnds&) = delete;
  WindowsStreamEnds& operator=(const WindowsStreamEnds&) = delete;

  // Not blocking, it takes what a pipe or a file holds now; a console's
  // line shows once it has been entered.
  [[nodiscard]] Readiness await(bool blocking) override;
  [[nodiscard]] ReadResult read(char* buffer, std::size_t capacity) override;
  void write(std::string_view bytes) override;

  // What the helper thread shares with the ends.
  struct Reader;

 private:
  // What a look at the input, without reading it, tells of a read now.
  enum class Look {
    BytesWaiting,  // a read returns at once (bytes, or the end)
    Empty,         // a pipe that holds nothing yet
    Unknown,       // a console, a device, a pipe that takes no look
  };
  [[nodiscard]] Look look() const;
  [[nodiscard]] Readiness awaitRead(bool blocking, bool soon);

  void* const input_;
  void* const output_;
  void* const stopEvent_;
  const HandleKind inputKind_;
  const HandleKind outputKind_;
  std::shared_ptr<Reader> reader_;
};

}  // namespace velna
