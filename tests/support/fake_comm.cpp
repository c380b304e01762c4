/*
 * Plays a COM port on one FakeComm, which the test and the port share: the test scripts results
 * there and looks up afterwards what the port did. A transfer either ends in startRead or
 * startWrite, or stays under way; wait then tells when it can end, and finish ends it. Purge and
 * cancel only mark a transfer under way, and the next finish turns the mark into an aborted
 * result. No lock guards the struct, so the test must change it on the port's own thread, as from
 * onWait.
 */
#include "support/fake_comm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "link/comm_device.h"

namespace velna::testing {

namespace {

// A port that waits this often without anything happening would wait for
// ever on a real line.
constexpr int kMostWaits = 100'000;

// A driver's DCB before the port sets it: 115200 8N1, DTR and RTS on.
CommLineState driverDefaults() {
  CommLineState state;
  state.baudRate = 115200;
  state.byteSize = 8;
  state.binary = true;
  state.txContinueOnXoff = true;
  state.dtrControl = CommDtrControl::Enable;
  state.rtsControl = CommRtsControl::Enable;
  return state;
}

class FakeCommPort final : public CommPort {
 public:
  explicit FakeCommPort(FakeComm& comm) : comm_(comm) {}
  // Logs into comm_ even here, so the FakeComm must outlive the port.
  ~FakeCommPort() override { comm_.calls.push_back("close"); }
  FakeCommPort(const FakeCommPort&) = delete;
  FakeCommPort& operator=(const FakeCommPort&) = delete;

  CommResult getState(CommLineState& state) override {
    if (const CommResult r = call("getState"); !r.ok()) return r;
    state = comm_.state;
    return {};
  }
  CommResult setState(const CommLineState& state) override {
    if (const CommResult r = call("setState"); !r.ok()) return r;
    comm_.state = state;
    // The call still succeeds when readBack alters fields, so the port learns of the change only
    // from a later getState.
    if (comm_.readBack) comm_.readBack(comm_.state);
    return {};
  }
  CommResult getTimeouts(CommTimeouts& timeouts) override {
    if (const CommResult r = call("getTimeouts"); !r.ok()) return r;
    timeouts = comm_.timeouts;
    return {};
  }
  CommResult setTimeouts(const CommTimeouts& timeouts) override {
    if (const CommResult r = call("setTimeouts"); !r.ok()) return r;
    comm_.timeouts = timeouts;
    return {};
  }
  CommResult setQueueSizes(int, int) override { return call("setQueueSizes"); }
  CommResult escape(CommEscape function) override {
    switch (function) {
      case CommEscape::SetDtr: return call("SETDTR");
      case CommEscape::ClearDtr: return call("CLRDTR");
      case CommEscape::ClearRts: return call("CLRRTS");
    }
    return {comm::kInvalidParameter};
  }
  CommResult purge(bool input, bool output) override {
    // The log names the directions, as in "purge in out", but a failure is looked up under plain
    // "purge", whichever queues are meant.
    comm_.calls.push_back(std::string("purge") + (input ? " in" : "") + (output ? " out" : ""));
    if (const int error = failure("purge"); error != 0) return {error};
    if (input) {
      comm_.inbound.clear();
      comm_.readCancelled = comm_.readUnderWay;
    }
    if (output) {
      comm_.outQueue = 0;
      // Nothing is left to send, yet finishWrite looks at the cancel mark first, so the write
      // under way ends aborted and not as done.
      comm_.writeLeft = 0;
      comm_.writeCancelled = comm_.writeUnderWay;
    }
    return {};
  }
  CommResult clearErrors(CommStatus& status) override {
    // Looked up without logging, so these calls leave no entry in calls. On failure the error
    // flags stay for the next call that succeeds.
    if (const int error = failure("clearErrors"); error != 0) return {error};
    status.errors = comm_.errors;
    comm_.errors = 0;
    status.inQueue = static_cast<int>(comm_.inbound.size());
    status.outQueue = comm_.outQueue;
    return {};
  }
  CommResult flush() override {
    // Taken before the call can fail, so a failing flush records its queue too.
    comm_.outQueueAtFlush = comm_.outQueue;
    if (const CommResult r = call("flush"); !r.ok()) return r;
    comm_.outQueue = 0;
    return {};
  }

  CommTransfer startRead(char* buffer, std::size_t capacity) override {
    comm_.readCapacities.push_back(capacity);
    if (const int error = failure("read"); error != 0) return {CommTransfer::State::Failed, 0, error};
    // Kept until finish: a pending read is copied into this buffer only then, so the caller must
    // keep it alive.
    comm_.readInto = buffer;
    comm_.readCapacity = capacity;
    comm_.readCancelled = false;
    if (comm_.inbound.empty()) {
      comm_.readUnderWay = true;
      return {CommTransfer::State::Pending};
    }
    return {CommTransfer::State::Done, take()};
  }
  CommTransfer startWrite(const char* bytes, std::size_t count) override {
    if (const int error = failure("write"); error != 0) return {CommTransfer::State::Failed, 0, error};
    // Bytes count as written as soon as the write starts, even if it later fails or is cancelled.
    comm_.written.append(bytes, count);
    if (comm_.queueCountsWrites) comm_.outQueue += static_cast<int>(count);
    comm_.writeSizes.push_back(count);
    comm_.heldAfterWrites.push_back(comm_.outQueue);
    comm_.writeCount = count;
    comm_.writeCancelled = false;
    if (comm_.writesWait) {
      comm_.writeUnderWay = true;
      comm_.writeLeft = static_cast<int>(count);
      return {CommTransfer::State::Pending};
    }
    return {CommTransfer::State::Done, count};
  }
  CommTransfer finish(CommIo io, bool wait) override {
    return io == CommIo::Read ? finishRead(wait) : finishWrite(wait);
  }
  void cancel(CommIo io) override {
    if (io == CommIo::Read) {
      comm_.calls.push_back("cancel read");
      comm_.readCancelled = comm_.readUnderWay;
    } else {
      comm_.calls.push_back("cancel write");
      comm_.writeCancelled = comm_.writeUnderWay;
    }
  }

  // The time limit is ignored: the port looks once and returns, possibly with nothing woken.
  CommWoken wait(bool read, bool write, int) override {
    if (++comm_.waits > kMostWaits) {
      ADD_FAILURE() << "the port waits for ever";
      comm_.stops.request(StopRequest::Terminate);
    }
    // Runs before the look below, so what it puts in the queue or cancels counts in this same
    // wait.
    if (comm_.onWait) comm_.onWait(comm_);
    CommWoken woken;
    woken.stop = comm_.stops.pending() != StopRequest::None;
    // These are the conditions under which finishRead ends a read, so a finish that follows a wake
    // does not come back pending. The one-time code is only looked at here; finish takes it. The
    // write below pairs with finishWrite in the same way.
    woken.readDone = read && comm_.readUnderWay &&
                     (!comm_.inbound.empty() || comm_.readCancelled || failure("read") != 0 ||
                      comm_.readUnderWayEnds != 0);
    woken.writeDone = write && comm_.writeUnderWay &&
                      (comm_.writeLeft <= 0 || comm_.writeCancelled || failure("write") != 0 ||
                       comm_.writeUnderWayEnds != 0);
    return woken;
  }

 private:
  [[nodiscard]] int failure(const std::string& name) const {
    const auto found = comm_.failing.find(name);
    return found == comm_.failing.end() ? 0 : found->second;
  }
  CommResult call(const std::string& name) {
    comm_.calls.push_back(name);
    return {failure(name)};
  }
  // Moves what fits and leaves the rest queued: capacity 4 with "abcdef" waiting copies "abcd" and
  // keeps "ef". An empty queue gives 0.
  std::size_t take() {
    const std::size_t n = std::min(comm_.readCapacity, comm_.inbound.size());
    std::copy_n(comm_.inbound.begin(), n, comm_.readInto);
    comm_.inbound.erase(0, n);
    return n;
  }
  CommTransfer finishRead(bool wait) {
    if (!comm_.readUnderWay) return {CommTransfer::State::Failed, 0, comm::kInvalidParameter};
    // Each result that ends the read goes through here to clear the flag; only the pending return
    // leaves it set for another finish.
    const auto end = [this](CommTransfer ended) {
      comm_.readUnderWay = false;
      return ended;
    };
    if (const int error = failure("read"); error != 0) return end({CommTransfer::State::Failed, 0, error});
    // The exchange clears the code, so it ends one read, while an entry in failing goes on failing
    // reads until the test removes it.
    if (const int error = std::exchange(comm_.readUnderWayEnds, 0); error != 0) {
      return end({CommTransfer::State::Failed, 0, error});
    }
    // Comes before the look at the queue, so characters that arrived meanwhile stay there for the
    // next read.
    if (comm_.readCancelled) return end({CommTransfer::State::Failed, 0, comm::kOperationAborted});
    // A read that waits for a character gives up after its time with none.
    if (!comm_.inbound.empty() || wait) return end({CommTransfer::State::Done, take()});
    return {CommTransfer::State::Pending};
  }
  CommTransfer finishWrite(bool wait) {
    if (!comm_.writeUnderWay) return {CommTransfer::State::Failed, 0, comm::kInvalidParameter};
    const auto end = [this](CommTransfer ended) {
      comm_.writeUnderWay = false;
      return ended;
    };
    if (const int error = failure("write"); error != 0) return end({CommTransfer::State::Failed, 0, error});
    if (const int error = std::exchange(comm_.writeUnderWayEnds, 0); error != 0) {
      return end({CommTransfer::State::Failed, 0, error});
    }
    if (comm_.writeCancelled) return end({CommTransfer::State::Failed, 0, comm::kOperationAborted});
    // With wait the full count is reported at once, whatever writeLeft was; outQueue is not
    // lowered here.
    if (comm_.writeLeft <= 0 || wait) {
      comm_.writeLeft = 0;  // waited for: the line has sent it
      return end({CommTransfer::State::Done, comm_.writeCount});
    }
    return {CommTransfer::State::Pending};
  }

  FakeComm& comm_;
};

}  // namespace

FakeComm::FakeComm(StopRequests& stopRequests) : state(driverDefaults()), stops(stopRequests) {}

CommSystem::Opened FakeCommSystem::open(const std::string& path) {
  // Noted before the error is looked at, so failed opens are listed too.
  comm_.openedPaths.push_back(path);
  if (comm_.openError != 0) return {nullptr, comm_.openError};
  return {std::make_unique<FakeCommPort>(comm_), comm::kSuccess};
}

std::string FakeCommSystem::reason(int error) const { return "system error " + std::to_string(error); }

DeviceOpener fakeCommOpener(FakeComm& comm, bool nameFound) {
  return [&comm, nameFound](const std::string& path, SerialConfig config, const StopRequests&) {
    // Lives only for this call; the port it makes refers to comm directly.
    FakeCommSystem system(comm);
    return CommDevice::open(system, path, config, nameFound);
  };
}

}  // namespace velna::testing
