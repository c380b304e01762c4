#include "backup/capture_check.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "backup/field_records.h"
#include "backup/mode_records.h"
#include "link/link_protocol.h"
#include "link/record_scanner.h"
#include "link/wire.h"
#include "base/text/shown_text.h"

// Findings, each at the byte offset (from 0) where it starts:
//   - a record whose checksum fails;
//   - a record type that names no record kind;
//   - a mode code outside the mode table (a mode record of no data is judged
//     by the code of the mode record before it, as the backup judges it);
//   - a field attribute outside the three field kinds;
//   - a double-byte field with an odd byte count (the backup then takes its
//     last data token for the checksum);
//   - a record that runs past the end of the file (offset of its ':');
//   - every byte 1A (a restore stops before the first);
//   - junk between records: a run of bytes other than CR and LF, one finding
//     per run; a '"' between records (a backup ends there with a transfer
//     error); a '!' between records that anything but CR and LF follows (a
//     backup ends there: a last '!' is the organizer's stop and ends the
//     capture as a backup ended by it does);
//   - anything other than CR and LF after a transfer-end or calendar record
//     (a backup reads nothing after them), one finding;
//   - a capture that ends with none of a transfer end, the calendar and the
//     organizer's stop (offset: the file's size).

namespace velna {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

bool isLineEnd(char c) { return c == wire::kCR || c == wire::kLF; }

// A token as received, quoted, anything a terminal would act on escaped.
std::string quoted(std::string_view token) { return "'" + shownText(token) + "'"; }

std::string_view kindName(RecordType type) {
  switch (type) {
    case RecordType::Field: return "field";
    case RecordType::Mode: return "mode";
    case RecordType::ItemEnd: return "item-end";
    case RecordType::TransferEnd: return "transfer-end";
  }
  return "";
}

// The findings of one check, handed to the sink in offset order. Findings
// wait until no finding at an earlier offset can follow: a record is judged
// at its end but reported at its start, a run of junk and a '!' once the
// next byte is seen.
class FindingQueue {
 public:
  FindingQueue(CheckSummary& summary, const FindingSink& sink) : summary_(summary), sink_(sink) {}

  void report(std::uint64_t offset, std::string message, bool damage = true) {
    ++summary_.findings;
    if (damage) ++summary_.damage;
    pending_.push_back(CheckFinding{offset, std::move(message), damage});
  }
  [[nodiscard]] bool empty() const { return pending_.empty(); }
  // Hands the findings before `settled` to the sink, in offset order (in
  // the order found at one offset).
  void release(std::uint64_t settled) {
    if (pending_.empty()) return;
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const CheckFinding& a, const CheckFinding& b) { return a.offset < b.offset; });
    std::size_t done = 0;
    while (done < pending_.size() && pending_[done].offset < settled) sink_(pending_[done++]);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
  }

 private:
  CheckSummary& summary_;
  const FindingSink& sink_;
  std::vector<CheckFinding> pending_;  // found, not yet handed on
};

// Whole records judged by the tables the backup applies, counted into the
// summary; what it finds goes to the queue.
class RecordJudge {
 public:
  RecordJudge(CheckSummary& summary, FindingQueue& findings)
      : summary_(summary), findings_(findings) {}

  // Judges one record; true when the backup reads nothing after it (a
  // transfer end, the calendar).
  [[nodiscard]] bool judge(const ScannedRecord& record) {
    const std::optional<RecordType> type = recordTypeOf(record.header.type);
    if (!type) {
      findings_.report(record.offset, "unknown record type " + quoted(record.header.type));
    } else if (!record.checksumOk) {
      findings_.report(record.offset, "checksum of the " + std::string(kindName(*type)) +
                                          " record fails (token " + quoted(record.checksum) + ")");
    }
    if (!type) return false;
    switch (*type) {
      case RecordType::Mode: return judgeMode(record);
      case RecordType::Field: judgeField(record); return false;
      case RecordType::ItemEnd: judgeItemEnd(record); return false;
      case RecordType::TransferEnd:
        summary_.ending = CaptureEnding::TransferEnd;
        return true;
    }
    return false;
  }

 private:
  bool judgeMode(const ScannedRecord& record) {
    if (record.header.count >= 1) lastModeCode_ = record.data.substr(0, 2);
    const std::optional<OrganizerMode> mode = organizerModeOf(lastModeCode_);
    if (!mode) {
      findings_.report(record.offset, "unknown mode code " + quoted(lastModeCode_));
      return false;
    }
    ++summary_.blocks[static_cast<std::size_t>(*mode)];
    if (*mode != OrganizerMode::Calendar) return false;
    summary_.ending = CaptureEnding::Calendar;
    return true;
  }

  void judgeField(const ScannedRecord& record) {
    ++summary_.fields;
    const std::optional<FieldKind> kind = fieldKindOf(hexValue(record.header.attribute));
    if (!kind) {
      findings_.report(record.offset, "unknown field attribute " + quoted(record.header.attribute));
    } else if (*kind == FieldKind::Kanji && record.header.count > 0 && record.header.count % 2 != 0) {
      findings_.report(record.offset, "double-byte field with the odd byte count " +
                                          std::to_string(record.header.count));
    }
  }

  void judgeItemEnd(const ScannedRecord& record) {
    ++summary_.items;
    if (wire::isMarkedAttribute(hexValue(record.header.attribute))) ++summary_.markedItems;
  }

  CheckSummary& summary_;
  FindingQueue& findings_;
  std::string lastModeCode_;
};

// The bytes of a capture, one at a time: the records to the judge, what
// stands between them judged here.
class Checker {
 public:
  Checker(CheckSummary& summary, const FindingSink& sink)
      : summary_(summary), findings_(summary, sink), judge_(summary, findings_) {}

  void feed(char c) {
    const std::uint64_t offset = size_++;
    if (c == wire::kEndOfFile) findings_.report(offset, "byte 1A: a restore stops before it");
    if (scanner_.betweenRecords()) between(c, offset);
    // After the end only findings come, handed on as they settle, so that
    // what follows the end costs no memory however long it is.
    if (!ended_ && scanner_.completes(c)) ended_ = judge_.judge(scanner_.completed());
    if (!findings_.empty()) findings_.release(settledBefore());
  }

  void finish() {
    const std::uint64_t size = size_;
    summary_.size = size;
    if (!scanner_.betweenRecords()) {
      findings_.report(recordStart_, "record runs past the end of the file");
    }
    closeJunk();
    if (stopAt_) summary_.ending = CaptureEnding::OrganizerStop;
    if (summary_.ending == CaptureEnding::None) {
      findings_.report(size, "the capture ends without a transfer end, the calendar or a stop");
    }
    findings_.release(UINT64_MAX);
  }

 private:
  void between(char c, std::uint64_t offset) {
    if (isLineEnd(c) || (c == wire::kEndOfFile && !ended_)) {
      // A 1A is a finding of its own, not junk.
      closeJunk();
      return;
    }
    if (ended_) {
      if (!afterEndReported_) {
        afterEndReported_ = true;
        findings_.report(offset, "data after the end of the transfer: a backup reads none of it",
                         false);
      }
      return;
    }
    if (stopAt_) {
      findings_.report(*stopAt_, "stop character '!' between records: a backup ends there");
      stopAt_.reset();
    }
    if (c == wire::kRecordStart) {
      closeJunk();
      recordStart_ = offset;
    } else if (c == wire::kStopChar) {
      closeJunk();
      stopAt_ = offset;
    } else if (c == wire::kTransferErrorChar) {
      closeJunk();
      findings_.report(offset,
                       "transfer-error character '\"' between records: a backup ends there");
    } else {
      if (junkLength_ == 0) junkStart_ = offset;
      ++junkLength_;
    }
  }

  void closeJunk() {
    if (junkLength_ == 0) return;
    findings_.report(junkStart_,
                     std::to_string(junkLength_) + " byte" + (junkLength_ == 1 ? "" : "s") +
                         " of junk between records",
                     false);
    junkLength_ = 0;
  }

  // The lowest offset a finding still to come can have.
  [[nodiscard]] std::uint64_t settledBefore() const {
    // Example: a record starts at 100, holds a 1A at 105 and ends at 120 with a bad checksum.
    // Until then this returns 100, so the finding at 105 waits; after byte 120 it returns 121, and
    // 100 goes out before 105.
    std::uint64_t settled = size_;
    if (!scanner_.betweenRecords()) settled = std::min(settled, recordStart_);
    if (junkLength_ > 0) settled = std::min(settled, junkStart_);
    if (stopAt_) settled = std::min(settled, *stopAt_);
    return settled;
  }

  CheckSummary& summary_;
  FindingQueue findings_;
  RecordJudge judge_;
  RecordScanner scanner_;
  std::uint64_t size_ = 0;  // bytes fed; the scanner is not fed after the end
  std::uint64_t recordStart_ = 0;
  std::uint64_t junkStart_ = 0;
  std::uint64_t junkLength_ = 0;
  std::optional<std::uint64_t> stopAt_;
  bool ended_ = false;
  bool afterEndReported_ = false;
};

}  // namespace

CheckSummary checkCapture(InputFile& capture, const FindingSink& sink) {
  CheckSummary summary;
  Checker checker(summary, sink);
  std::vector<char> buffer(kBufferSize);
  for (;;) {
    InputFile::ReadResult got = capture.read(buffer.data(), buffer.size());
    if (got.failure) {
      // Returns without finish, so that a capture the program could not read through is not
      // reported as lacking its end.
      summary.failure = got.failure;
      return summary;
    }
    if (got.count == 0) break;
    for (std::size_t i = 0; i < got.count; ++i) checker.feed(buffer[i]);
  }
  checker.finish();
  return summary;
}

struct CaptureChecker::State {
  explicit State(const FindingSink& sink) : checker(summary, sink) {}
  CheckSummary summary;
  Checker checker;
};

CaptureChecker::CaptureChecker(const FindingSink& sink) : state_(std::make_unique<State>(sink)) {}

CaptureChecker::~CaptureChecker() = default;

void CaptureChecker::feed(std::string_view bytes) {
  for (const char c : bytes) state_->checker.feed(c);
}

const CheckSummary& CaptureChecker::summary() const { return state_->summary; }

const CheckSummary& CaptureChecker::finish() {
  state_->checker.finish();
  return state_->summary;
}

}  // namespace velna
