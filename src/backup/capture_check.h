// A capture read as the organizer reads a restore (record by record, as the
// record scanner follows them) and judged by the tables the backup applies:
// each finding (a bad checksum, record type, mode or field; a short record;
// a byte 1A; junk between records or after the end; no end at all) at the
// byte offset, from 0, where it starts. The findings are listed in full in
// capture_check.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/files/file_system.h"

namespace velna {

struct CheckFinding {
  std::uint64_t offset = 0;
  std::string message;  // English; a quoted token shows its bytes as received
  // False for what a backup itself passes over and a restore sends as it
  // is (junk between records, anything after the end); true for damage (a
  // record that fails, is cut or is unknown, a missing end, a 1A, a stop or
  // an error character a backup would have ended at).
  bool damage = true;
};

enum class CaptureEnding { TransferEnd, Calendar, OrganizerStop, None };

struct CheckSummary {
  // Mode records by block kind, in the order of OrganizerMode.
  std::array<long, 7> blocks{};
  long items = 0;
  long markedItems = 0;
  long fields = 0;
  CaptureEnding ending = CaptureEnding::None;
  long findings = 0;
  long damage = 0;  // the findings that are damage
  std::uint64_t size = 0;
  // Set when the file could not be read to its end.
  std::optional<FileFailure> failure;
};

using FindingSink = std::function<void(const CheckFinding&)>;

// Reads `capture` to its end through a buffer, hands every finding to `sink`
// as it is found, and returns the summary.
[[nodiscard]] CheckSummary checkCapture(InputFile& capture, const FindingSink& sink);

// The same check of a capture handed over in pieces as it is written.
// `sink` must outlive the checker.
class CaptureChecker {
 public:
  explicit CaptureChecker(const FindingSink& sink);
  ~CaptureChecker();
  CaptureChecker(const CaptureChecker&) = delete;
  CaptureChecker& operator=(const CaptureChecker&) = delete;

  void feed(std::string_view bytes);
  // The summary so far: its ending is a transfer end or the calendar as
  // soon as one is fed.
  [[nodiscard]] const CheckSummary& summary() const;
  // The capture ends: what its end finds goes to the sink.
  [[nodiscard]] const CheckSummary& finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velna
