#include "app/metered_port.h"

#include <utility>


namespace velna {

namespace {

// The backup's acknowledgement of an item, as the port carries it.
constexpr std::string_view kAcknowledgeLine{"#\r"};

}  // namespace

MeteredPort::MeteredPort(SerialPort& port, Observer observer)
    : port_(port), observer_(std::move(observer)) {}

PortStatus MeteredPort::open(SerialConfig config) {
  config_ = config;
  heardOrganizer_ = false;
  return port_.open(config);
}

void MeteredPort::awaiting(const Awaiting& what) {
  handshake_ = what.what == Awaiting::What::StartCharacters;
  // A restore waits for the answer to each item right after its end went
  // out: the restore itself says how many items it sent.
  if (config_ == SerialConfig::Restore && what.what == Awaiting::What::Acknowledgement) {
    counts_.items = what.item;
    observer_(counts_);
  }
  port_.awaiting(what);
}

PortRead MeteredPort::readChars(int count) {
  PortRead got = port_.readChars(count);
  if (got.failure) return got;
  heardOrganizer_ = true;
  if (config_ == SerialConfig::Backup && !handshake_) {
    counts_.characters += got.chars.size();
    observer_(counts_);
  }
  return got;
}

PortStatus MeteredPort::write(std::string_view bytes) {
  PortStatus failure = port_.write(bytes);
  if (!failure) noteSent(bytes);
  return failure;
}

PortRun MeteredPort::writeRun(std::string_view run, int waiting) {
  PortRun sent = port_.writeRun(run, waiting);
  if (!sent.failure) noteSent(run.substr(0, sent.sent));
  return sent;
}

void MeteredPort::noteSent(std::string_view bytes) {
  if (config_ == SerialConfig::Backup) {
    if (bytes == kAcknowledgeLine) ++counts_.items;
  } else if (heardOrganizer_) {
    counts_.characters += bytes.size();
  }
  observer_(counts_);
}

}  // namespace velna
