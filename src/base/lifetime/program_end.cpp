#include "base/lifetime/program_end.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "base/console/console.h"
#include "base/text/texts.h"

namespace velna {

namespace {
// How long the fatal report lets the user see it before taking keys.
constexpr std::chrono::milliseconds kPauseBeforeKeyWait{500};
}  // namespace

ProgramEnd::ProgramEnd(Console& console, const StopRequests& requests, EndingPolicy policy)
    : console_(console), requests_(requests), policy_(policy) {}

bool ProgramEnd::startEnding(int status) {
  if (ending_) return false;
  ending_ = true;
  status_ = status;
  return true;
}

int ProgramEnd::stopStatus(StopRequest request) const {
  if (!policy_.statusFromSignal) return 0;
  const int signal = requests_.signalNumber();
  if (signal != 0) return kStatusSignalBase + signal;
  return kStatusSignalBase + (request == StopRequest::Break ? SIGINT : SIGTERM);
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
    try {
      resource->close();
    } catch (const ProgramExit&) {
      // Its failure has been reported (fatalError while ending); the other
      // resources still have to be closed.
    }
  }
}

void ProgramEnd::endProgram() {
  if (startEnding(policy_.endStatus)) closeAll();
  throw ProgramExit{status_};
}

void ProgramEnd::fatalError(FatalError kind, std::string_view location) {
  showReport(kind, location);
  // A failure while closing for another ending: that ending goes on.
  if (!startEnding(policy_.failureStatus)) throw ProgramExit{status_};
  closeAndExit(console_.interactive());
}

void ProgramEnd::giveUp(std::string_view report) {
  console_.writeLine("");
  console_.writeLine(report);
  if (!startEnding(policy_.gaveUpStatus)) throw ProgramExit{status_};
  closeAndExit(false);
}

void ProgramEnd::showReport(FatalError kind, std::string_view location) {
  std::string line(reportText(kind));
  if (!location.empty()) {
    line += " (";
    line += location;
    line += ")";
  }
  console_.writeLine("");
  console_.writeLine(line);
}

void ProgramEnd::honourStop() {
  const StopRequest request = requests_.pending();
  if (!startEnding(stopStatus(request))) throw ProgramExit{status_};
  if (request == StopRequest::Terminate) {
    closeAll();
    throw ProgramExit{status_};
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
  throw ProgramExit{status_};
}

}  // namespace velna
