/*
 * Receives a restore from the PC: it waits for the start line, answers it, then stores the
 * incoming bytes, scans them for records and answers the item ends. One loop does the reading, and
 * a single timer serves both pauses and answers chosen for later. In a paced session the loop asks
 * for no more characters than are due at the baud rate. A step that ends the session sets end_ and
 * returns false, which leads back to run(), where the result is built.
 */
#include <algorithm>

#include "link/wire.h"
#include "session.h"

namespace velna::organizer {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kStartLine = "\r\n\r"sv;
constexpr char kWrongAnswer = '?';
constexpr std::size_t kChunk = 4096;
// How long the organizer holds the PC back when it pauses it.
constexpr int kPauseCharacters = 64;
constexpr auto kUnpacedPause = std::chrono::milliseconds(20);

class RestoreReceiver {
 public:
  RestoreReceiver(Line& line, const Options& options, Conversation& conversation)
      : line_(line),
        options_(options),
        faults_(options.faults),
        pace_(Pace::of(options.baud, 1)),
        conversation_(conversation) {}

  RestoreResult run() {
    const std::string ready = options_.answers.start.value_or(std::string(1, wire::kDC1));
    if (awaitStartLine() && answer(ready)) {
      note(options_.answers.start ? "start line received, the chosen answer sent: receiving"
                                  : "start line received, DC1 sent: receiving");
      if (options_.answers.start) armLater();
      receive();
    }
    return {end_, std::move(received_), complete_};
  }

 private:
  // Reads one character at a time, so nothing after the start line is swallowed. Stray bytes
  // before it are tolerated but counted: "x" CR LF CR is 4 bytes, so 1 is reported. None of these
  // bytes reach the scanner or received_.
  bool awaitStartLine() {
    std::string seen;
    while (true) {
      ReadResult result = line_.read(std::nullopt, 1);
      if (!take(result)) return false;
      seen += result.bytes;
      if (seen.size() >= kStartLine.size() && seen.ends_with(kStartLine)) break;
    }
    if (seen.size() > kStartLine.size()) {
      fault(std::to_string(seen.size() - kStartLine.size()) +
            " unexpected bytes before the start line CR LF CR");
    }
    return true;
  }

  void receive() {
    while (true) {
      // The next character is not due yet, so the PC's data is left in the line until then; the
      // timer can still fire meanwhile.
      if (pace_.character && next_ && line_.now() < *next_) {
        if (!waitUntil(*next_)) return;
        continue;
      }
      const auto before = line_.now();
      // The timer is the deadline of the read. Without a pace it fires only on a timeout, so data
      // already waiting is taken first.
      ReadResult result = line_.read(timer_, limit(before));
      if (!take(result)) return;
      if (result.status == ReadResult::Status::Timeout) {
        fireTimer();
        continue;
      }
      advancePace(before, result.bytes.size());
      for (const char c : result.bytes) {
        if (!receiveChar(c)) return;
      }
    }
  }

  // How many characters the line has delivered by now.
  std::size_t limit(Clock::time_point now) const {
    // Whole character times behind, plus the one now due. With 1 ms per character, next_ at 100 ms
    // and now at 103.5 ms, this gives 3 + 1 = 4; taking 4 moves next_ to 104 ms. Before the first
    // character of a paced session the limit is 1.
    if (!pace_.character || !next_) return pace_.character ? 1 : kChunk;
    const auto behind = (now - *next_) / *pace_.character + 1;
    return static_cast<std::size_t>(std::clamp<long>(static_cast<long>(behind), 1, kChunk));
  }

  // Moves next_ on by the characters taken. Restarting from now after a wait keeps silence from
  // counting as credit: otherwise a second of quiet at 1 ms per character would let about 1000
  // characters through in one burst.
  void advancePace(Clock::time_point before, std::size_t count) {
    if (!pace_.character) return;
    const auto now = line_.now();
    // After a wait the line starts afresh with the character that ended it.
    if (!next_ || now - before > *pace_.character) next_ = now;
    *next_ += *pace_.character * static_cast<long>(count);
  }

  bool waitUntil(Clock::time_point until) {
    while (line_.now() < until) {
      // Wakes at the timer if that comes first, then goes on waiting for the rest.
      const auto wake = timer_ ? std::min(*timer_, until) : until;
      ReadResult result = line_.read(wake, 0);
      if (!take(result)) return false;
      if (timer_ && line_.now() >= *timer_) fireTimer();
    }
    return true;
  }

  // Records what a read gave; false when the session has ended.
  bool take(const ReadResult& result) {
    switch (result.status) {
      case ReadResult::Status::Data: conversation_.received(line_.now(), result.bytes); return true;
      case ReadResult::Status::Timeout: return true;
      case ReadResult::Status::Closed: end_ = SessionEnd::Closed; return false;
      case ReadResult::Status::Stopped: end_ = SessionEnd::Stopped; return false;
    }
    return false;
  }

  // Returns false when the session is to end. The byte is stored before any check, so received_
  // also holds records with a bad checksum.
  bool receiveChar(char c) {
    received_.push_back(c);
    const auto record = scanner_.feed(c);
    if (!record) return true;
    ++conversation_.counts.recordsReceived;
    const std::uint64_t number = ++records_;
    if (!record->checksumOk) {
      fault("record " + std::to_string(number) + " at offset " + std::to_string(record->offset) +
            " has a bad checksum");
    }
    if (record->checksumOk && completesTransfer(*record)) complete_ = true;
    // The checksum does not matter here: with no close to wait for, a damaged final record also
    // ends the session, but complete_ then stays as it was.
    if (!line_.showsClose() && completesTransfer(*record)) {
      end_ = SessionEnd::Over;
      return false;
    }
    if (record->header.type != wire::kTypeItemEnd) return true;
    ++conversation_.counts.itemsReceived;
    return answerItem(++items_);
  }

  // Items count from 1, and the first matching case wins: a chosen answer, no answer, a wrong
  // answer, a pause, then the plain acknowledgement. An item end with a bad checksum is answered
  // in the same way.
  bool answerItem(std::uint64_t item) {
    const std::string which = "item " + std::to_string(item);
    if (auto chosen = options_.answers.items.find(item); chosen != options_.answers.items.end()) {
      note("the chosen answer to " + which);
      armLater();
      return answer(chosen->second);
    }
    if (faults_.noAnswerItem == item) {
      note("fault: no answer to " + which);
      return true;
    }
    if (faults_.wrongAnswerItem == item) {
      note("fault: wrong answer to " + which);
      return answer(std::string(1, kWrongAnswer));
    }
    const bool stopInPause = faults_.stopInPauseItem == item;
    // A pause takes the place of the acknowledgement: DC3 goes out now, and the timer sends DC1 or
    // the stop character later. With pauseEvery at 3, items 3 and 6 pause; 0 turns this off and
    // must be tested before the modulo.
    if (stopInPause || (options_.pauseEvery > 0 && item % options_.pauseEvery == 0)) {
      ++conversation_.counts.pausesSent;
      timerAnswer_ = std::string(1, stopInPause ? wire::kStopChar : wire::kDC1);
      timer_ = line_.now() + pauseLength();
      if (stopInPause) note("fault: \"!\" during the pause after " + which);
      return answer(std::string(1, wire::kDC3));
    }
    ++conversation_.counts.acknowledgementsSent;
    return answer(std::string(1, wire::kAcknowledge));
  }

  Clock::duration pauseLength() const {
    if (!pace_.character) return kUnpacedPause;
    return *pace_.character * kPauseCharacters;
  }

  // The timer and its flag are cleared before the answer is sent, so armLater() can set them anew.
  // Chosen answers follow one another this way, each a pause length after the one before, until
  // the list is used up.
  void fireTimer() {
    if (!timer_ || line_.now() < *timer_) return;
    timer_.reset();
    const bool chosen = timerChosen_;
    timerChosen_ = false;
    if (!answer(timerAnswer_)) return;
    if (chosen) armLater();
  }

  // The next of the answers chosen for later, a pause length from now.
  void armLater() {
    if (later_ == options_.answers.later.size()) return;
    timerAnswer_ = options_.answers.later[later_++];
    timerChosen_ = true;
    timer_ = line_.now() + pauseLength();
  }

  // Only a write that succeeds is entered in the conversation; a failed one sets the end to
  // Closed.
  bool answer(const std::string& bytes) {
    if (!line_.write(bytes)) {
      end_ = SessionEnd::Closed;
      return false;
    }
    conversation_.sent(line_.now(), bytes);
    return true;
  }

  void note(const std::string& text) { conversation_.note(line_.now(), text); }
  void fault(std::string text) { conversation_.fault(line_.now(), std::move(text)); }

  Line& line_;
  const Options& options_;
  const Faults& faults_;
  const Pace pace_;
  Conversation& conversation_;
  SessionEnd end_ = SessionEnd::Closed;
  RecordScanner scanner_;
  std::string received_;
  bool complete_ = false;
  std::uint64_t records_ = 0;
  std::uint64_t items_ = 0;
  // When the next character is due; empty until the first data of a paced session.
  std::optional<Clock::time_point> next_;
  std::optional<Clock::time_point> timer_;
  std::string timerAnswer_ = std::string(1, wire::kDC1);
  bool timerChosen_ = false;    // the timer sends one of the later answers
  std::size_t later_ = 0;       // later answers sent or armed
};

}  // namespace

RestoreResult runRestore(Line& line, const Options& options, Conversation& conversation) {
  return RestoreReceiver(line, options, conversation).run();
}

}  // namespace velna::organizer
