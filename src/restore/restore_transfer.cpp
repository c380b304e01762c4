#include "restore/restore_transfer.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/files/capture_names.h"
#include "base/text/texts.h"
#include "link/record_scanner.h"
#include "link/wire.h"
#include "restore/capture_reader.h"

namespace velna {

namespace {

// A single waiting character does not interrupt the sending; two do.
constexpr int kWaitingThatPauses = 2;

// What a character from the organizer asks for.
enum class Answer { Resume, Pause, Acknowledge, Stop, Other };

Answer answerOf(char c) {
  switch (c) {
    case wire::kDC1: return Answer::Resume;
    case wire::kDC3: return Answer::Pause;
    case wire::kAcknowledge: return Answer::Acknowledge;
    case wire::kStopChar: return Answer::Stop;
    default: return Answer::Other;
  }
}

// Without the cast, a byte such as 0x83 would come out as -125 instead of 131 where char is
// signed.
long codeOf(char c) { return static_cast<unsigned char>(c); }

// The view points at the caller's character and must not outlive it.
std::string_view asText(const char& c) { return {&c, 1}; }

bool endsItem(const std::optional<ScannedRecord>& record) {
  return record && record->header.type == wire::kTypeItemEnd;
}

// Takes the capture's next characters into `run`, feeding them to `records`:
// up to and including the next item end, or as far as the capture's buffer
// reaches. REQUIRES: capture.hasBufferedByte(). True when the run ends an item.
bool takeRun(CaptureReader& capture, RecordScanner& records, std::string& run) {
  // Going on only while bytes are buffered keeps a run within what one read delivered, at most
  // 4096 characters.
  do {
    const char c = capture.next();
    run.push_back(c);
    if (endsItem(records.feed(c))) return true;
  } while (capture.hasBufferedByte());
  return false;
}

}  // namespace

RestoreTransfer::RestoreTransfer(Console& console, SerialPort& port,
                                 FileSystem& files, ProgramEnd& end)
    : console_(console), port_(port), files_(files), end_(end) {}

void RestoreTransfer::run() {
  console_.writeLine(texts::kRestoreStart);
  endOn(port_.open(SerialConfig::Restore));
  console_.writeLine(texts::kRestoreNameQuestion);
  if (replay(backupFileNames(readText(console_), NameRule::AsTyped).capture) !=
      RestoreOutcome::Completed) {
    end_.endProgram();
  }
}

RestoreOutcome RestoreTransfer::replay(const std::string& path) {
  itemsAcknowledged_ = 0;
  CaptureReader capture(path);
  if (const std::optional<FileIoFailure> refused = capture.open(files_)) endOnOpening(*refused);
  startHandshake();
  const RestoreOutcome outcome = sendCapture(capture);
  capture.close();
  endOn(port_.close());
  return outcome;
}

void RestoreTransfer::startHandshake() {
  endOn(port_.writeLine(wire::kRestoreStartLine));
  port_.awaiting(Awaiting{Awaiting::What::Ready});
  for (;;) {
    end_.checkPoint();
    const char c = readChar();
    console_.writeLine(asText(c));
    if (c == wire::kDC1) return;
  }
}

RestoreOutcome RestoreTransfer::sendCapture(CaptureReader& capture) {
  RecordScanner records;
  std::string run;
  bool runEndsItem = false;
  // The port stopped the run before a character because two or more
  // received characters wait.
  bool pauseDue = false;
  for (;;) {
    end_.checkPoint();
    if (run.empty()) {
      if (const std::optional<FileIoFailure> failed = capture.fill()) endOnReading(*failed);
      if (!capture.hasBufferedByte()) return RestoreOutcome::Completed;
      runEndsItem = takeRun(capture, records, run);
    }
    if (pauseDue || port_.pendingCount() >= kWaitingThatPauses) {
      if (const Step paused = waitForResume(); !paused.goesOn()) return *paused.ending;
    }
    const PortRun sent = port_.writeRun(run, kWaitingThatPauses);
    endOn(sent.failure);
    pauseDue = sent.sent < run.size();
    run.erase(0, sent.sent);
    if (run.empty() && runEndsItem) {
      if (const Step answered = awaitAcknowledgement(); !answered.goesOn()) return *answered.ending;
      ++itemsAcknowledged_;
    }
  }
}

RestoreTransfer::Step RestoreTransfer::waitForResume() {
  port_.awaiting(Awaiting{Awaiting::What::EndOfPause});
  for (;;) {
    end_.checkPoint();
    const char c = readChar();
    switch (answerOf(c)) {
      case Answer::Pause: break;
      case Answer::Resume:
      case Answer::Acknowledge: return Step::goOn();
      case Answer::Stop: return stopByOrganizer();
      case Answer::Other: reportUnexpected(c); break;
    }
  }
}

RestoreTransfer::Step RestoreTransfer::awaitAcknowledgement() {
  port_.awaiting(Awaiting{Awaiting::What::Acknowledgement, itemsAcknowledged_ + 1});
  const char c = readChar();
  switch (answerOf(c)) {
    case Answer::Pause:
      console_.write(texts::kResumeWait);
      // The DC1 or "#" that ends this pause also stands for the item's answer.
      return waitForResume();
    case Answer::Acknowledge:
      console_.write(asText(c));
      return Step::goOn();
    case Answer::Resume:
    case Answer::Stop:
    case Answer::Other:
      console_.write(asText(c));
      return reportWrongAcknowledgement(c);
  }
  return Step::goOn();
}

RestoreTransfer::Step RestoreTransfer::stopByOrganizer() {
  console_.writeLine(texts::kRestoreStopped);
  console_.beep();
  console_.beep();
  return Step::end(RestoreOutcome::OrganizerStop);
}

void RestoreTransfer::reportUnexpected(char c) {
  console_.beep();
  console_.beep();
  console_.write(texts::kUnexpectedChar);
  console_.writeLine(numberText(codeOf(c)));
}

RestoreTransfer::Step RestoreTransfer::reportWrongAcknowledgement(char c) {
  console_.write(texts::kRestoreError);
  console_.writeLine(numberText(codeOf(c)));
  return Step::end(RestoreOutcome::WrongAcknowledgement);
}

void RestoreTransfer::endOnOpening(const FileIoFailure& refused) {
  // A missing capture is told by its name alone.
  const bool nameAlone =
      refused.failure.kind == FatalError::FileNotFound || refused.failure.reason.empty();
  end_.fatalError(refused.failure.kind,
                  nameAlone ? refused.doing + " " + refused.path : refused.location());
}

void RestoreTransfer::endOnReading(const FileIoFailure& failed) {
  // A read that a stop request ended is the stop, not a file's failure.
  end_.checkPoint();
  end_.fatalError(failed.failure.kind, failed.location());
}

char RestoreTransfer::readChar() { return charsOrEnd(end_, port_.readChars(1)).front(); }

}  // namespace velna
