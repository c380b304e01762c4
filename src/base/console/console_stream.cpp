/*
 * Serves lines and single keys from one byte buffer, which `fill` tops up from the stream ends,
 * and sends rendered text back to them. Bytes stay in the outside encoding while buffered; only
 * `readLine` converts them. Once the input has ended, what is still buffered is handed out before
 * the end is acted on.
 */
#include "base/console/console_stream.h"

#include <cstdlib>

#include "base/lifetime/program_end.h"
#include "base/text/shift_jis.h"

namespace velna {

namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr std::string_view kBell = "\a";
constexpr std::string_view kInputLocation = "reading standard input";

// The length of the longest start of `text` that ends between two units and
// is at most `limit` bytes long.
std::size_t wholeUnitsWithin(std::string_view text, std::size_t limit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t next = pos + sjis::unitLength(text, pos);
    // A two-byte character is never split: with limit 255 and one starting at 254, `next` is 256
    // and the result is 254.
    if (next > limit) break;
    pos = next;
  }
  return pos;
}

}  // namespace

// `codec` is copied, not moved, into the renderer because `inputEncodingOf` still reads it
// afterwards.
StreamConsole::StreamConsole(std::unique_ptr<StreamEnds> ends, TextCodec codec)
    : ends_(std::move(ends)), renderer_(codec, kWidth), encoding_(inputEncodingOf(codec)) {}

ProgramEnd& StreamConsole::end() const {
  // REQUIRES attach: without it a stop or the input's end has nowhere to go.
  if (end_ == nullptr) std::abort();
  return *end_;
}

void StreamConsole::write(std::string_view text) {
  ends_->write(renderer_.render(text));
}

void StreamConsole::writeLine(std::string_view text) {
  std::string bytes = renderer_.render(text);
  bytes += renderer_.lineEnd();
  ends_->write(bytes);
}

void StreamConsole::beep() { ends_->write(kBell); }

void StreamConsole::fill(bool blocking) {
  for (;;) {
    const StreamEnds::Readiness ready = ends_->await(blocking);
    if (ready == StreamEnds::Readiness::Stop) end().honourStop();
    if (ready == StreamEnds::Readiness::Nothing) return;
    char buffer[kReadChunk];
    const StreamEnds::ReadResult read = ends_->read(buffer, sizeof buffer);
    ended_ = read.ended;
    input_.append(buffer, read.count);
    // A blocking read that brought neither bytes nor the end goes back to waiting; a non-blocking
    // one gives up.
    if (read.count > 0 || ended_ || !blocking) return;
  }
}

std::string StreamConsole::toShiftJis(std::string_view outside) {
  if (std::optional<std::string> whole = renderer_.codec().toShiftJis(outside)) return *whole;
  std::string line;
  for (std::size_t pos = 0; pos < outside.size();) {
    std::size_t length = characterLength(outside.substr(pos), encoding_);
    // Length 0 means no whole character could be measured, so the rest is taken as one piece; this
    // also keeps the loop advancing.
    if (length == 0) length = outside.size() - pos;
    if (std::optional<std::string> character =
            renderer_.codec().toShiftJis(outside.substr(pos, length))) {
      line += *character;
    } else {
      beep();
    }
    pos += length;
  }
  return line;
}

std::string StreamConsole::readLine() {
  std::size_t lineEnd = input_.find('\n');
  while (lineEnd == std::string::npos && !ended_) {
    // Earlier bytes are known to hold no LF, so only the new ones are searched.
    const std::size_t searched = input_.size();
    fill(true);
    lineEnd = input_.find('\n', searched);
  }
  if (lineEnd == std::string::npos && input_.empty()) {
    // A break that came with the input's end is honoured first, as on a
    // terminal.
    end().checkPoint();
    end().fatalError(FatalError::InputPastEndOfFile, kInputLocation);
  }
  // Without an LF, `lineEnd` is npos and the whole buffer is the last line; a CR at its end then
  // stays.
  std::string raw = input_.substr(0, lineEnd);
  input_.erase(0, lineEnd == std::string::npos ? std::string::npos : lineEnd + 1);
  if (lineEnd != std::string::npos && !raw.empty() && raw.back() == '\r') raw.pop_back();
  std::string line = toShiftJis(raw);
  // Cut after conversion, so that the limit counts Shift-JIS bytes.
  line.resize(wholeUnitsWithin(line, kLongestLine));
  writeLine(line);
  return line;
}

std::string StreamConsole::pollKey() {
  if (input_.empty() && !ended_) fill(false);
  if (input_.empty()) {
    if (ended_) endOfInput();
    return "";
  }
  // One raw byte, so a multibyte character takes several calls.
  std::string key = input_.substr(0, 1);
  input_.erase(0, 1);
  return key;
}

std::string StreamConsole::waitKey() {
  while (input_.empty()) {
    if (ended_) endOfInput();
    fill(true);
  }
  std::string key = input_.substr(0, 1);
  input_.erase(0, 1);
  return key;
}

void StreamConsole::endOfInput() {
  end().checkPoint();
  end().endProgram();
}

void StreamConsole::clearScreen() {
  // Nothing is cleared on a stream; what follows starts a line of its own.
  if (renderer_.layout().column() != 0) ends_->write(renderer_.lineEnd());
}

void StreamConsole::discardKeys() {
  input_.clear();
  // Repeats until a fill brings nothing, since one fill reads at most `kReadChunk` bytes. Meeting
  // the input's end here only sets `ended_`; the next read acts on it.
  while (!ended_) {
    fill(false);
    if (input_.empty()) return;
    input_.clear();
  }
}

}  // namespace velna
