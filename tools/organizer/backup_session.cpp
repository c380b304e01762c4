#include <algorithm>

#include "backup/field_records.h"
#include "backup/mode_records.h"
#include "common/record_text.h"
#include "link/link_protocol.h"
#include "link/record_scanner.h"
#include "link/wire.h"
#include "session.h"

namespace velna::organizer {

namespace {

// What the organizer sends before its records; the PC discards it unseen.
constexpr std::string_view kStartCharacters = "\r\n";
// Junk between records (fault): no record start, no stop characters, no 1A.
using namespace std::string_view_literals;
constexpr std::string_view kJunk = "\r\n~ line noise ~\x00\x7F\xA5\xFF\r\n"sv;
// Characters written at most between two looks for DC3.
constexpr std::size_t kBurst = 32;
constexpr std::size_t kIgnoringBurst = 4096;

// The record that starts at `start` (a ':'), as far as the memory holds it.
struct RecordSpan {
  std::size_t end = 0;
  std::optional<ScannedRecord> record;  // unset when the memory ends inside it
};

RecordSpan scanRecord(std::string_view memory, std::size_t start) {
  RecordScanner scanner;
  for (std::size_t i = start; i < memory.size(); ++i) {
    if (auto record = scanner.feed(memory[i])) return {i + 1, std::move(record)};
  }
  return {memory.size(), std::nullopt};
}

// True when the PC, reading this record as sent, ends its transfer there
// with an error (so no further acknowledgement is due).
bool endsWithError(const ScannedRecord& record, bool checksumOk) {
  if (!checksumOk) return true;
  const auto type = recordTypeOf(record.header.type);
  if (!type) return true;
  if (*type == RecordType::Field) return !fieldKindOf(hexValue(record.header.attribute));
  if (*type == RecordType::Mode && record.data.size() >= 2) {
    return isModeErrorCode(hexValue(record.data.substr(0, 2)));
  }
  return false;
}

class BackupSender {
 public:
  BackupSender(Line& line, std::string_view memory, const Options& options,
               Conversation& conversation)
      : line_(line),
        memory_(memory),
        faults_(options.faults),
        // --speed max. A sender without any pacing outruns the PC's flow
        // control on a pseudo-terminal: its DC3 leaves room for 63
        // characters, and a burst that is already on its way cannot be
        // called back. At the fastest baud rate the PC keeps up.
        pace_(Pace::of(options.baud.value_or(kFastestBaud), 2)),
        flood_(!options.baud && options.faults.ignoreDc3),
        conversation_(conversation),
        // A PC that is not let pause may lose characters on a real line
        // (its driver overruns) and then end.
        expectOver_(options.faults.ignoreDc3) {}

  SessionEnd run() {
    if (!send(kStartCharacters)) return end_;
    while (!handshakeDone_) {
      if (!service(std::nullopt)) return end_;
    }
    note("DC1 received: sending the memory");
    if (!sendMemory()) return end_;
    if (!line_.showsClose()) return SessionEnd::Over;
    idle();
    return end_;
  }

 private:
  // True when the whole memory could be offered; false when the session ended.
  bool sendMemory() {
    std::size_t position = 0;
    std::uint64_t number = 0;
    while (position < memory_.size()) {
      if (memory_[position] != wire::kRecordStart) {
        const std::size_t next = std::min(memory_.find(wire::kRecordStart, position), memory_.size());
        if (!send(memory_.substr(position, next - position))) return false;
        position = next;
        continue;
      }
      ++number;
      const auto before = faultBefore(number);
      if (before == Before::HangUp) return false;
      if (before == Before::Stop) return true;
      RecordSpan span = scanRecord(memory_, position);
      std::string bytes(memory_.substr(position, span.end - position));
      position = span.end;
      bool checksumOk = span.record && span.record->checksumOk;
      if (span.record && faults_.badChecksumRecord == number) {
        const int wrong = (hexValue(span.record->checksum) + 1) & 0xFF;
        bytes.replace(bytes.size() - 2, 2, tools::hexToken(wrong));
        checksumOk = false;
        note("fault: record " + std::to_string(number) + " sent with a wrong checksum");
      }
      if (!send(bytes)) return false;
      ++conversation_.counts.recordsSent;
      if (!span.record) return true;
      if (!afterRecord(*span.record, checksumOk, number)) return false;
      if (completesTransfer(*span.record) && checksumOk) {
        if (position < memory_.size()) note("transfer complete: the rest of the memory is not sent");
        return true;
      }
    }
    return true;
  }

  enum class Before { Record, Stop, HangUp };

  Before faultBefore(std::uint64_t number) {
    const std::string which = "record " + std::to_string(number);
    if (faults_.hangUpAtRecord == number) {
      note("fault: hanging up the line before " + which);
      line_.hangUp();
      end_ = SessionEnd::HungUp;
      return Before::HangUp;
    }
    if (faults_.stopBeforeRecord == number || faults_.errorBeforeRecord == number) {
      const bool stop = faults_.stopBeforeRecord == number;
      note(std::string("fault: ") + (stop ? "\"!\"" : "'\"'") + " instead of " + which);
      expectOver_ = true;
      if (!send(std::string(1, stop ? wire::kStopChar : wire::kTransferErrorChar))) {
        return Before::HangUp;
      }
      return Before::Stop;
    }
    if (faults_.junkBeforeRecord == number) {
      note("fault: junk before " + which);
      if (!send(kJunk)) return Before::HangUp;
    }
    return Before::Record;
  }

  bool afterRecord(const ScannedRecord& record, bool checksumOk, std::uint64_t number) {
    if (endsWithError(record, checksumOk)) {
      if (!expectOver_) note("record " + std::to_string(number) + " ends the PC's transfer");
      expectOver_ = true;
    }
    if (recordTypeOf(record.header.type) != RecordType::ItemEnd) return true;
    ++conversation_.counts.itemsSent;
    ++items_;
    if (!checksumOk) return true;
    awaitingAck_ = true;
    while (awaitingAck_) {
      if (!service(std::nullopt)) {
        if (end_ == SessionEnd::Closed && !expectOver_) {
          fault("the PC closed the port without acknowledging item " +
                std::to_string(items_));
        }
        return false;
      }
    }
    return true;
  }

  // After the last character: the PC may still talk until it closes.
  void idle() {
    while (service(std::nullopt)) {
    }
  }

  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      while (paused_ && !faults_.ignoreDc3) {
        if (!service(std::nullopt)) return false;
      }
      const std::optional<std::size_t> take = slots(bytes.size());
      if (!take) return false;
      if (*take == 0) continue;
      const std::string_view chunk = bytes.substr(0, *take);
      if (!line_.write(chunk)) {
        end_ = SessionEnd::Closed;
        return false;
      }
      conversation_.sent(line_.now(), chunk);
      bytes.remove_prefix(*take);
    }
    return true;
  }

  // How many of `wanted` characters the line takes now, after serving the
  // PC: those whose time has come on a paced line (at most a burst), a burst
  // on an unpaced one; 0 when the PC paused or the time has not come yet.
  // Unset when the session has ended.
  std::optional<std::size_t> slots(std::size_t wanted) {
    if (flood_) {
      if (!service(line_.now())) return std::nullopt;
      return std::min(wanted, kIgnoringBurst);
    }
    const auto step = *pace_.character;
    const auto now = line_.now();
    // An idle line starts afresh; a late one catches up by one burst at most.
    if (!lineFree_ || *lineFree_ < now - step * static_cast<long>(kBurst)) lineFree_ = now;
    if (*lineFree_ > now) return service(*lineFree_) ? std::optional<std::size_t>(0) : std::nullopt;
    if (!service(now)) return std::nullopt;
    if (paused_ && !faults_.ignoreDc3) return 0;
    const auto due = static_cast<std::size_t>((now - *lineFree_) / step) + 1;
    const std::size_t take = std::min({wanted, kBurst, due});
    *lineFree_ += step * static_cast<long>(take);
    return take;
  }

  // Takes what the PC sent, up to the deadline (none: until something
  // arrives). False when the session has ended.
  bool service(std::optional<Clock::time_point> deadline) {
    ReadResult result = line_.read(deadline, 4096);
    switch (result.status) {
      case ReadResult::Status::Timeout: return true;
      case ReadResult::Status::Closed: end_ = SessionEnd::Closed; return false;
      case ReadResult::Status::Stopped: end_ = SessionEnd::Stopped; return false;
      case ReadResult::Status::Data: break;
    }
    conversation_.received(line_.now(), result.bytes);
    for (const char c : result.bytes) {
      if (c != wire::kCR) {
        lineFromPc_.push_back(c);
        continue;
      }
      handleLine(lineFromPc_);
      lineFromPc_.clear();
    }
    return true;
  }

  void handleLine(const std::string& text) {
    if (!handshakeDone_) {
      if (text == std::string(1, wire::kDC1)) {
        handshakeDone_ = true;
      } else {
        fault("the PC answered the start characters with " + shown(text) + " instead of DC1 CR");
      }
      return;
    }
    if (text == std::string(1, wire::kDC3)) {
      ++conversation_.counts.pausesReceived;
      pcPaused_ = true;
      paused_ = true;
      if (faults_.ignoreDc3) note("fault: DC3 ignored");
      return;
    }
    if (text == std::string(1, wire::kDC1)) {
      if (!pcPaused_) fault("DC1 CR from the PC without a pause");
      pcPaused_ = false;
      paused_ = false;
      return;
    }
    if (text == std::string(1, wire::kAcknowledge)) {
      if (!awaitingAck_) {
        fault("\"#\" CR from the PC with no item end to acknowledge");
        return;
      }
      awaitingAck_ = false;
      ++conversation_.counts.acknowledgementsReceived;
      return;
    }
    fault(std::string(awaitingAck_ ? "wrong answer to item " +
                                         std::to_string(items_) + ": "
                                   : "unexpected line from the PC: ") +
          shown(text));
  }

  static std::string shown(const std::string& text) {
    std::string result = "[";
    for (const char c : text) {
      if (result.size() > 1) result += ' ';
      result += tools::hexToken(static_cast<unsigned char>(c));
    }
    return result + " 0D]";
  }

  void note(const std::string& text) { conversation_.note(line_.now(), text); }
  void fault(std::string text) { conversation_.fault(line_.now(), std::move(text)); }

  Line& line_;
  const std::string_view memory_;
  const Faults& faults_;
  const Pace pace_;
  // Ignoring DC3 on the fastest line: no pacing at all, the line is flooded.
  const bool flood_;
  Conversation& conversation_;
  SessionEnd end_ = SessionEnd::Closed;
  std::optional<Clock::time_point> lineFree_;
  std::string lineFromPc_;
  bool handshakeDone_ = false;
  bool paused_ = false;
  bool pcPaused_ = false;
  bool awaitingAck_ = false;
  bool expectOver_;
  std::uint64_t items_ = 0;
};

}  // namespace

bool completesTransfer(const ScannedRecord& record) {
  const auto type = recordTypeOf(record.header.type);
  if (type == RecordType::TransferEnd) return true;
  return type == RecordType::Mode && record.data.substr(0, 2) == "80";
}

Pace Pace::of(std::optional<int> baud, int stopBits) {
  if (!baud) return {};
  const int bits = 1 + 8 + stopBits;
  return {std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
      static_cast<double>(bits) / *baud))};
}

SessionEnd runBackup(Line& line, std::string_view memory, const Options& options,
                     Conversation& conversation) {
  return BackupSender(line, memory, options, conversation).run();
}

}  // namespace velna::organizer
