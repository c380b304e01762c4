/*
 * Gathers what happens on the line into an optional log, counts, a list of faults and a list of
 * sessions, and sums them up in one line of text. Bytes, notes and faults go to the log through
 * logLine, which stamps them with the seconds since the start. A failed log write silences the
 * log, while counting goes on. The class raises just the byte counts itself; its users raise the
 * others.
 */
#include "conversation.h"

#include <array>
#include <cstdio>

#include "common/record_text.h"

namespace velna::organizer {

namespace {

// The bytes as hex, followed by their printable form.
std::string render(std::string_view bytes) {
  std::string hex;
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!hex.empty()) hex += ' ';
    hex += tools::hexToken(byte);
    // Bytes outside printable ASCII become a dot, so a control byte cannot break the log line:
    // 0x41 0x0D shows as "A.".
    shown += byte >= 0x20 && byte < 0x7F ? c : '.';
  }
  return hex + "  |" + shown + "|";
}

}  // namespace

Conversation::Conversation(std::unique_ptr<OutputFile> log, Clock::time_point start)
    : start_(start), log_(std::move(log)) {
  // Lets log times be matched with other monotonic times: with an origin of 100 s, a line at 2.5
  // happened at 102.5.
  const double origin = std::chrono::duration<double>(start.time_since_epoch()).count();
  note(start, "times count from " + std::to_string(origin) + " s of the monotonic clock");
}

void Conversation::logLine(Clock::time_point at, std::string_view tag, std::string_view text) {
  if (!log_ || logFailure_) return;
  const double seconds = std::chrono::duration<double>(at - start_).count();
  std::array<char, 32> time{};
  std::snprintf(time.data(), time.size(), "%12.6f ", seconds);
  const std::string line = time.data() + std::string(tag) + " " + std::string(text) + "\n";
  logFailure_ = log_->append(line);
  // Flushing after the append brings a write error to light at this line and not at closing.
  if (!logFailure_) logFailure_ = log_->flush();
}

std::optional<FileFailure> Conversation::closeLog() {
  if (!log_) return logFailure_;
  // Moving the log out leaves log_ null, so a second call returns the remembered failure and later
  // lines are dropped.
  const std::unique_ptr<OutputFile> log = std::move(log_);
  std::optional<FileFailure> closing = log->close();
  // An earlier write failure wins over one from closing.
  if (!logFailure_) logFailure_ = closing;
  return logFailure_;
}

void Conversation::sent(Clock::time_point at, std::string_view bytes) {
  counts.bytesSent += bytes.size();
  // The test spares the rendering when there is no log.
  if (log_) logLine(at, "organizer>pc", render(bytes));
}

void Conversation::received(Clock::time_point at, std::string_view bytes) {
  counts.bytesReceived += bytes.size();
  if (log_) logLine(at, "pc>organizer", render(bytes));
}

void Conversation::note(Clock::time_point at, std::string_view text) { logLine(at, "--", text); }

void Conversation::fault(Clock::time_point at, std::string text) {
  // Logged first, because the next line moves the text away.
  logLine(at, "FAULT", text);
  faults_.push_back(std::move(text));
}

std::string Conversation::summary() const {
  std::string kinds;
  for (const SessionKind kind : sessions_) {
    if (!kinds.empty()) kinds += ", ";
    kinds += kind == SessionKind::Backup ? "backup" : "restore";
  }
  const auto n = [](std::uint64_t value) { return std::to_string(value); };
  std::string text = "velna-organizer: " + n(sessions_.size()) + " session(s)";
  if (!kinds.empty()) text += " (" + kinds + ")";
  text += "; sent " + n(counts.recordsSent) + " records, " + n(counts.itemsSent) + " items, " +
          n(counts.acknowledgementsReceived) + " acknowledgements received, " +
          n(counts.pausesReceived) + " pauses";
  text += "; received " + n(counts.recordsReceived) + " records, " + n(counts.itemsReceived) +
          " items, " + n(counts.acknowledgementsSent) + " acknowledgements sent, " +
          n(counts.pausesSent) + " pauses";
  text += "; bytes " + n(counts.bytesSent) + " sent, " + n(counts.bytesReceived) + " received";
  if (faults_.empty()) {
    text += "; no protocol fault";
  } else {
    text += "; " + n(faults_.size()) + " protocol fault(s), first: " + faults_.front();
  }
  return text;
}

}  // namespace velna::organizer
