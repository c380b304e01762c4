// What the organizer keeps of its conversations: the log file (--log), the
// counts of the summary line and the protocol faults it saw from the PC.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line.h"
#include "base/files/file_system.h"

namespace velna::organizer {

struct Counts {
  std::uint64_t recordsSent = 0;
  std::uint64_t itemsSent = 0;
  std::uint64_t acknowledgementsReceived = 0;
  std::uint64_t pausesReceived = 0;  // DC3 lines from the PC
  std::uint64_t recordsReceived = 0;
  std::uint64_t itemsReceived = 0;
  std::uint64_t acknowledgementsSent = 0;
  std::uint64_t pausesSent = 0;  // DC3 sent to the PC
  std::uint64_t bytesSent = 0;
  std::uint64_t bytesReceived = 0;
};

class Conversation {
 public:
  // `log` null: no log. Every line of the log is written out at once, so
  // that it can be read while the conversation goes on. `start` is the time
  // the log counts from.
  Conversation(std::unique_ptr<OutputFile> log, Clock::time_point start);
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  // Closes the log; the first failure of its writing or closing, if any.
  // After a failure nothing more is logged.
  [[nodiscard]] std::optional<FileFailure> closeLog();

  void sent(Clock::time_point at, std::string_view bytes);
  void received(Clock::time_point at, std::string_view bytes);
  void note(Clock::time_point at, std::string_view text);
  // A protocol fault of the PC: logged, counted, shown in the summary.
  void fault(Clock::time_point at, std::string text);
  void sessionStarted(SessionKind kind) { sessions_.push_back(kind); }

  Counts counts;
  [[nodiscard]] const std::vector<std::string>& faults() const { return faults_; }
  // The one-line summary (without a line end).
  [[nodiscard]] std::string summary() const;

 private:
  void logLine(Clock::time_point at, std::string_view tag, std::string_view text);

  const Clock::time_point start_;
  std::unique_ptr<OutputFile> log_;
  std::optional<FileFailure> logFailure_;
  std::vector<std::string> faults_;
  std::vector<SessionKind> sessions_;
};

}  // namespace velna::organizer
