#include "app/metered_port.h"

#include <utility>


namespace velna {

namespace {

// The backup's acknowledgement of an item, as the port carries it.
constexpr std::string_view kAcknowledgeLine{"#\r"};

}  // namespace

MeteredPort::MeteredPort(SerialPort& port, Observer observer)
    : port_(port), observer_(std::move(observer)) {}

void MeteredPort::open(SerialConfig config) {
  config_ = config;
  heardOrganizer_ = false;
  port_.open(config);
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

std::string MeteredPort::readChars(int count) {
  std::string got = port_.readChars(count);
  heardOrganizer_ = true;
  if (config_ == SerialConfig::Backup && !handshake_) {
    counts_.characters += got.size();
    observer_(counts_);
  }
  return got;
}

void MeteredPort::write(std::string_view bytes) {
  port_.write(bytes);
  noteSent(bytes);
}

std::size_t MeteredPort::writeRun(std::string_view run, int waiting) {
  const std::size_t sent = port_.writeRun(run, waiting);
  noteSent(run.substr(0, sent));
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
