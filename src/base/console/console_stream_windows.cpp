#include "base/console/console_stream_windows.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "base/text/wide_text_windows.h"

namespace velna {

namespace {

constexpr DWORD kReadChunk = 4096;
// Ctrl+Z at the start of a console's line ends its input, as Windows'
// own programs take it.
constexpr wchar_t kEndOfInputKey = 0x1A;

bool isHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit < 0xDC00; }

}  // namespace

struct WindowsStreamEnds::Reader {
  Reader(HANDLE in, HandleKind inKind)
      : input(in),
        kind(inKind),
        wanted(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        done(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Reader() {
    ::CloseHandle(wanted);
    ::CloseHandle(done);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Asks the thread for a read. REQUIRES the mutex held and no read under way.
  void ask() {
    busy = true;
    ::ResetEvent(done);
    ::SetEvent(wanted);
  }

  const HANDLE input;
  const HandleKind kind;
  const HANDLE wanted;  // auto-reset: a read is asked for, or the ends are gone
  const HANDLE done;    // manual-reset: the read asked for has finished

  std::mutex mutex;  // guards what follows
  std::string bytes;  // read and not yet taken
  bool ended = false;
  bool busy = false;  // a read is asked for and has not finished
  bool gone = false;  // the ends are gone: the thread ends
  bool threadStarted = false;

  // Thread-only: half of a surrogate pair that ended a console read.
  wchar_t highSurrogate = 0;
};

namespace {

struct ReadOutcome {
  std::string bytes;
  bool ended = false;
};

// One read of a console in its line mode: the console edits and echoes.
ReadOutcome readConsole(WindowsStreamEnds::Reader& reader) {
  std::array<wchar_t, kReadChunk / 4 + 1> units;
  for (;;) {
    const std::size_t start = reader.highSurrogate != 0 ? 1 : 0;
    if (start != 0) units[0] = reader.highSurrogate;
    DWORD got = 0;
    if (!::ReadConsoleW(reader.input, units.data() + start, static_cast<DWORD>(units.size() - start), &got,
                        nullptr)) {
      return {{}, true};
    }
    // A break key gives an empty read.
    if (got == 0) continue;
    reader.highSurrogate = 0;
    if (units[start] == kEndOfInputKey) return {{}, true};
    std::size_t count = start + got;
    if (isHighSurrogate(units[count - 1])) reader.highSurrogate = units[--count];
    if (count == 0) continue;
    return {utf8FromWide(std::wstring_view(units.data(), count)), false};
  }
}

// One read of a pipe, a file or a device; an empty read is the end, as the
// C runtime takes it.
ReadOutcome readBytes(const WindowsStreamEnds::Reader& reader) {
  std::string buffer(kReadChunk, '\0');
  DWORD got = 0;
  if (!::ReadFile(reader.input, buffer.data(), kReadChunk, &got, nullptr) || got == 0) return {{}, true};
  buffer.resize(got);
  return {std::move(buffer), false};
}

void runReader(const std::shared_ptr<WindowsStreamEnds::Reader>& reader) {
  for (;;) {
    ::WaitForSingleObject(reader->wanted, INFINITE);
    {
      const std::lock_guard<std::mutex> lock(reader->mutex);
      if (reader->gone) return;
    }
    ReadOutcome outcome = reader->kind == HandleKind::Console ? readConsole(*reader) : readBytes(*reader);
    const std::lock_guard<std::mutex> lock(reader->mutex);
    reader->bytes += outcome.bytes;
    reader->ended = reader->ended || outcome.ended;
    reader->busy = false;
    ::SetEvent(reader->done);
    if (reader->gone || reader->ended) return;
  }
}

}  // namespace

WindowsStreamEnds::WindowsStreamEnds(void* input, void* output, void* stopEvent)
    : input_(input),
      output_(output),
      stopEvent_(stopEvent),
      inputKind_(handleKindOf(input)),
      outputKind_(handleKindOf(output)),
      reader_(std::make_shared<Reader>(input, inputKind_)) {}

WindowsStreamEnds::~WindowsStreamEnds() {
  const std::lock_guard<std::mutex> lock(reader_->mutex);
  reader_->gone = true;
  ::SetEvent(reader_->wanted);
}

WindowsStreamEnds::Look WindowsStreamEnds::look() const {
  switch (inputKind_) {
    case HandleKind::Disk: return Look::BytesWaiting;
    case HandleKind::Pipe: {
      DWORD available = 0;
      if (::PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr)) {
        return available > 0 ? Look::BytesWaiting : Look::Empty;
      }
      // A pipe whose writer has gone reads its end at once; one that takes
      // no look (a POSIX pipe under Wine) may hold anything.
      return ::GetLastError() == ERROR_BROKEN_PIPE ? Look::BytesWaiting : Look::Unknown;
    }
    case HandleKind::Console:
    case HandleKind::Other: return Look::Unknown;
  }
  return Look::Unknown;
}

StreamEnds::Readiness WindowsStreamEnds::await(bool blocking) {
  const Look seen = look();
  {
    const std::lock_guard<std::mutex> lock(reader_->mutex);
    if (!reader_->bytes.empty() || reader_->ended) return Readiness::Input;
    // A pipe that is seen empty is asked only once it holds bytes, so that
    // what comes later stays in it for the next look; any other input is
    // asked at once.
    if (!reader_->busy && (blocking || seen != Look::Empty)) {
      if (!reader_->threadStarted) {
        std::thread(runReader, reader_).detach();
        reader_->threadStarted = true;
      }
      reader_->ask();
    }
    if (!reader_->busy) return Readiness::Nothing;
  }
  return awaitRead(blocking, seen == Look::BytesWaiting);
}

StreamEnds::Readiness WindowsStreamEnds::awaitRead(bool blocking, bool soon) {
  // Every wait wakes at a stop request. Blocking, the stop comes first, so
  // that it is seen even while input keeps coming; not blocking, a read of
  // bytes that are there is waited for (it returns at once) unless a stop
  // request cuts it short, and no other read is.
  const std::array<HANDLE, 2> wakers =
      blocking ? std::array<HANDLE, 2>{stopEvent_, reader_->done} : std::array<HANDLE, 2>{reader_->done, stopEvent_};
  const DWORD timeout = blocking || soon ? INFINITE : 0;
  const DWORD woke = ::WaitForMultipleObjects(2, wakers.data(), FALSE, timeout);
  const DWORD done = blocking ? WAIT_OBJECT_0 + 1 : WAIT_OBJECT_0;
  if (woke == done) return Readiness::Input;
  if (woke == WAIT_TIMEOUT) return Readiness::Nothing;
  if (woke == WAIT_OBJECT_0 || woke == WAIT_OBJECT_0 + 1) return blocking ? Readiness::Stop : Readiness::Nothing;
  // The wait itself failed: nothing more can be read.
  const std::lock_guard<std::mutex> lock(reader_->mutex);
  reader_->ended = true;
  return Readiness::Input;
}

StreamEnds::ReadResult WindowsStreamEnds::read(char* buffer, std::size_t capacity) {
  const std::lock_guard<std::mutex> lock(reader_->mutex);
  if (reader_->bytes.empty()) return {0, reader_->ended};
  const std::size_t count = std::min(capacity, reader_->bytes.size());
  std::memcpy(buffer, reader_->bytes.data(), count);
  reader_->bytes.erase(0, count);
  return {count, false};
}

void WindowsStreamEnds::write(std::string_view bytes) {
  if (outputKind_ == HandleKind::Console) {
    writeToConsole(output_, wideFromUtf8(bytes));
    return;
  }
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (!::WriteFile(output_, bytes.data(), count, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

}  // namespace velna
