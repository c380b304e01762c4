/*
 * Joins a test to the console's stream ends by two anonymous pipes, with the test on the opposite
 * side of each. The stop event made from the test's StopRequests goes to the ends along with their
 * two handles.
 */
#include "support/console_pipes.h"

#include <windows.h>

#include <stdexcept>

#include "base/console/console_stream_windows.h"
#include "base/lifetime/stop_event_windows.h"

namespace velna::testing {

namespace {

// Room for all a test writes, so that no write waits for a reader.
constexpr DWORD kPipeSize = 1 << 16;

// Takes the handle by reference to null it, so that the destructor passes over an input end that
// endInput has already closed.
void closeHandle(HANDLE& handle) {
  if (handle != nullptr) ::CloseHandle(handle);
  handle = nullptr;
}

}  // namespace

struct ConsolePipes::Handles {
  HANDLE inputRead = nullptr;    // the console reads
  HANDLE inputWrite = nullptr;   // the test types
  HANDLE outputRead = nullptr;   // the test reads
  HANDLE outputWrite = nullptr;  // the console writes
};

ConsolePipes::ConsolePipes() : handles_(std::make_unique<Handles>()) {
  if (!::CreatePipe(&handles_->inputRead, &handles_->inputWrite, nullptr, kPipeSize) ||
      !::CreatePipe(&handles_->outputRead, &handles_->outputWrite, nullptr, kPipeSize)) {
    throw std::runtime_error("CreatePipe");
  }
}

ConsolePipes::~ConsolePipes() {
  closeHandle(handles_->inputRead);
  closeHandle(handles_->inputWrite);
  closeHandle(handles_->outputRead);
  closeHandle(handles_->outputWrite);
}

std::unique_ptr<StreamEnds> ConsolePipes::ends(const StopRequests& stops) {
  return std::make_unique<WindowsStreamEnds>(handles_->inputRead, handles_->outputWrite, stopEvent(stops));
}

bool ConsolePipes::type(std::string_view bytes) {
  DWORD written = 0;
  return ::WriteFile(handles_->inputWrite, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

void ConsolePipes::endInput() { closeHandle(handles_->inputWrite); }

std::string ConsolePipes::shown() {
  std::string all;
  DWORD available = 0;
  // ReadFile on an empty anonymous pipe would block, so each read is preceded by a look and asks
  // for no more than is already there. A failed look, as on a broken pipe, ends the loop too.
  while (::PeekNamedPipe(handles_->outputRead, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    std::string buffer(available, '\0');
    DWORD got = 0;
    if (!::ReadFile(handles_->outputRead, buffer.data(), available, &got, nullptr) || got == 0) break;
    all.append(buffer, 0, got);
  }
  return all;
}

}  // namespace velna::testing
