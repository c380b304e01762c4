#include "support/fake_serial_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace velna::testing {

FakeLine::FakeLine() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  deviceFd = fds[0];
  peerFd = fds[1];
  ::fcntl(deviceFd, F_SETFL, ::fcntl(deviceFd, F_GETFL) | O_NONBLOCK);
}

FakeLine::~FakeLine() {
  ::close(deviceFd);
  if (peerFd >= 0) ::close(peerFd);
}

void FakeLine::hangUp() {
  ::close(peerFd);
  peerFd = -1;
}

void FakeLine::send(std::string_view bytes) {
  if (::write(peerFd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
}

int FakeLine::held() const {
  int queued = 0;
  if (::ioctl(deviceFd, FIONREAD, &queued) != 0) std::abort();
  return queued;
}

IoResult FakeSerialDevice::read(char* buffer, std::size_t capacity) {
  line_->readCapacities.push_back(capacity);
  const ssize_t n = ::read(line_->deviceFd, buffer, capacity);
  if (n > 0) {
    if (line_->held() == 0 && !line_->afterDrain.empty()) {
      const std::string chunk = std::move(line_->afterDrain.front());
      line_->afterDrain.pop_front();
      line_->send(chunk);
    }
    return {static_cast<std::size_t>(n), IoStatus::Done};
  }
  if (n < 0 && errno == EAGAIN) {
    ++line_->emptyReads;
    return {0, IoStatus::WouldBlock};
  }
  return {0, IoStatus::Gone};
}

IoResult FakeSerialDevice::write(const char* bytes, std::size_t count) {
  line_->written.append(bytes, count);
  if (line_->onWrite) line_->onWrite(*line_, std::string_view(bytes, count));
  return {count, IoStatus::Done};
}

void FakeSerialDevice::lowerLatency() {
  line_->latencyCalls.push_back("lower");
  if (!line_->latencySettable || line_->lowLatency) return;
  before_ = line_->lowLatency;
  line_->lowLatency = true;
}

void FakeSerialDevice::restoreLatency() {
  line_->latencyCalls.push_back("restore");
  if (!before_) return;
  line_->lowLatency = *before_;
  before_.reset();
}

DeviceOpener fakeDeviceOpener(std::shared_ptr<FakeLine> line) {
  return [line](const std::string&, SerialConfig) {
    return OpenedDevice{std::make_unique<FakeSerialDevice>(line), std::nullopt};
  };
}

}  // namespace velna::testing
