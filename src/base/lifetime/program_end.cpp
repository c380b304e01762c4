#include "base/lifetime/program_end.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "base/text/texts.h"

namespace velna {

namespace {
// How long the fatal report lets the user see it before taking keys.
constexpr std::chrono::milliseconds kPauseBeforeKeyWait{500};

// Cuts short the close of one resource that an ending path met while
// closeAll ran (its failure reported, or a new stop request); closeAll goes
// on with the others. Never leaves this file.
struct CloseCutShort {};

// Marks the span of one resource's close, however it is left.
class ClosingSpan {
 public:
  explicit ClosingSpan(bool& closing) : closing_(closing) { closing_ = true; }
  ~ClosingSpan() { closing_ = false; }
  ClosingSpan(const ClosingSpan&) = delete;
  ClosingSpan& operator=(const ClosingSpan&) = delete;

 private:
  bool& closing_;
};
}  // namespace

ProgramEnd::ProgramEnd(EndingScreen& console, const StopRequests& requests, EndingPolicy policy)
    : console_(console), requests_(requests), policy_(policy) {}

bool ProgramEnd::startEnding(int status) {
  if (ending_) return false;
  ending_ = true;
  status_ = status;
  return true;
}

int ProgramEnd::stopStatus(StopRequest request) const {
  if (!policy_.statusFromSignal) return 0;
  return kStatusSignalBase + stopSignal(request, requests_.signalNumber());
}

void ProgramEnd::registerOpen(Closable& resource) {
  if (std::find(open_.begin(), open_.end(), &resource) == open_.end()) {
    open_.push_back(&resource);
  }
}

void ProgramEnd::registerClosed(Closable& resource) {
  open_.erase(std::remove(open_.begin(), open_.end(), &resource), open_.end());
}

void ProgramEnd::closeAll() {
  // Newest first: files opened inside a transfer close before its port.
  while (!open_.empty()) {
    Closable* resource = open_.back();
    open_.pop_back();
    const ClosingSpan span(closing_);
    try {
      resource->close();
    } catch (const CloseCutShort&) {
      // What cut it short has been reported; the other resources still have
      // to be closed.
    }
  }
}

void ProgramEnd::finishEnding() {
  if (closing_) throw CloseCutShort{};
  if (!exited_) {
    exited_ = true;
    if (onExit_) onExit_(status_);
  }
  throw ProgramExit{status_};
}

void ProgramEnd::endProgram() {
  if (startEnding(policy_.endStatus)) closeAll();
  finishEnding();
}

void ProgramEnd::fatalError(FatalError kind, std::string_view location) {
  showReport(kind, location);
  // A failure while closing for another ending: that ending goes on.
  if (!startEnding(policy_.failureStatus)) finishEnding();
  closeAndExit(console_.interactive());
}

void ProgramEnd::giveUp(std::string_view report) {
  console_.writeLine("");
  console_.writeLine(report);
  if (!startEnding(policy_.gaveUpStatus)) finishEnding();
  closeAndExit(false);
}

void ProgramEnd::showReport(FatalError kind, std::string_view location) {
  console_.writeLine("");
  console_.writeLine(reportLine(kind, location));
}

void ProgramEnd::honourStop() {
  const StopRequest request = requests_.pending();
  if (!startEnding(stopStatus(request))) finishEnding();
  if (request == StopRequest::Terminate) {
    closeAll();
    finishEnding();
  }
  console_.discardKeys();
  console_.write(texts::kBreak);
  // Honoured: from here a new break interrupts the closing and the key wait
  // instead of the old one ending them at once.
  requests_.acknowledgeBreak();
  closeAndExit(console_.interactive());
}

void ProgramEnd::closeAndExit(bool waitForKey) {
  closeAll();
  if (waitForKey && policy_.waitForKey && requests_.pending() == StopRequest::None) {
    console_.writeLine("");
    console_.write(texts::kHitAnyKey);
    std::this_thread::sleep_for(kPauseBeforeKeyWait);
    console_.discardKeys();
    (void)console_.waitKey();
    console_.writeLine("");
  }
  finishEnding();
}

}  // namespace velna
