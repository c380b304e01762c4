// Fakes of the program's platform edges for unit tests: a scripted console,
// a scriptable organizer port and an in-memory file system, plus a harness
// that wires them to a real ProgramEnd.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/console/console.h"
#include "base/files/file_system.h"
#include "base/lifetime/program_end.h"
#include "base/lifetime/stop_requests.h"
#include "link/serial_port.h"

namespace velna::testing {

// Thrown by a fake when the test's script has run out where the real edge
// would wait for ever. Tests that expect it catch it; others fail with it.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A console whose typed lines and keys come from the test and whose screen
// is one byte string: write appends the text, writeLine the text and "\r\n",
// beep "\a", clearScreen "<CLS>". readLine echoes the line and "\r\n" as a
// terminal would. Once the lines run out, readLine ends the program with
// InputPastEndOfFile as the non-terminal console does.
class FakeConsole : public Console {
 public:
  void typeLine(std::string line) { lines_.push_back(std::move(line)); }
  void pressKey(std::string key) { keys_.push_back(std::move(key)); }
  void setInteractive(bool value) { interactive_ = value; }
  // Called whenever readLine is asked for a line (before it takes one), so a
  // test can act at that moment, e.g. request a break.
  std::function<void()> onReadLine;

  [[nodiscard]] const std::string& screen() const { return screen_; }
  void clearRecordedScreen() { screen_.clear(); }
  [[nodiscard]] int beeps() const { return beeps_; }
  [[nodiscard]] std::size_t keysLeft() const { return keys_.size(); }
  [[nodiscard]] std::size_t linesLeft() const { return lines_.size(); }

  void attach(ProgramEnd& end) override { end_ = &end; }
  void clearScreen() override { screen_ += "<CLS>"; }
  void write(std::string_view text) override { screen_ += text; }
  void writeLine(std::string_view text) override {
    screen_ += text;
    screen_ += "\r\n";
  }
  void beep() override {
    ++beeps_;
    screen_ += "\a";
  }
  std::string readLine() override;
  std::string pollKey() override;
  std::string waitKey() override;
  void discardKeys() override { keys_.clear(); }
  bool interactive() const override { return interactive_; }

 private:
  std::deque<std::string> lines_;
  std::deque<std::string> keys_;
  std::string screen_;
  int beeps_ = 0;
  bool interactive_ = false;
  ProgramEnd* end_ = nullptr;
  int idlePolls_ = 0;
};

// The organizer's side of the port, scripted by the test.
//
// Incoming characters are either already arrived (counted by pendingCount)
// or held back until the program waits for one: `arrive` makes them arrived
// at once, `arriveOnWait` queues a chunk that arrives when readChars finds
// nothing waiting. `responder`, when set, is called after every write with
// the bytes just written and may make further characters arrive, as a live
// organizer would. A readChars that would wait with nothing left to arrive
// throws ScriptExhausted. With `stops`, a stop request pending before a
// character is read, or before any character of a run after the first,
// fails the call with Stopped.
class FakePort : public SerialPort {
 public:
  // `end`, when given, hears of the port's opening and closing, so that an
  // ending of the program closes it.
  explicit FakePort(ProgramEnd* end = nullptr, const StopRequests* stops = nullptr)
      : end_(end), stops_(stops) {}

  void arrive(std::string_view bytes) { arrived_.append(bytes); }
  void arriveOnWait(std::string bytes) { onWait_.push_back(std::move(bytes)); }
  // The next pendingCount calls return these values instead of the count.
  void scriptPendingCounts(std::vector<int> counts);
  // The next readChars fails with this kind at "fake port" (as a line error
  // or an overflow would); the next open with DeviceUnavailable there.
  void failNextRead(FatalError kind) { failNextRead_ = kind; }
  void failOpen() { failOpen_ = true; }
  // The next write fails with this kind at "fake port", sending nothing.
  void failNextWrite(FatalError kind) { failNextWrite_ = kind; }
  std::function<void(FakePort&, std::string_view written)> responder;

  [[nodiscard]] const std::string& sent() const { return sent_; }
  void clearSent() { sent_.clear(); }
  [[nodiscard]] bool isOpen() const { return open_; }
  [[nodiscard]] const std::vector<SerialConfig>& opens() const { return opens_; }
  [[nodiscard]] int closes() const { return closes_; }
  // Characters taken by readChars so far, in order.
  [[nodiscard]] const std::string& taken() const { return taken_; }
  [[nodiscard]] std::size_t waitingCount() const { return arrived_.size() - readPos_; }

  PortStatus open(SerialConfig config) override;
  PortRead readChars(int count) override;
  PortStatus write(std::string_view bytes) override;
  int pendingCount() override;
  // One character at a time as SerialPort's own loop does, with a look at
  // the stop requests before every character after the first.
  PortRun writeRun(std::string_view run, int waiting) override;
  PortStatus close() override;

 private:
  struct EndingClose final : Closable {
    explicit EndingClose(FakePort& port) : port(port) {}
    void close() override { (void)port.close(); }
    FakePort& port;
  };
  [[nodiscard]] PortStatus stopPending() const;

  ProgramEnd* end_;
  const StopRequests* stops_;
  EndingClose endingClose_{*this};
  std::string arrived_;
  std::size_t readPos_ = 0;
  std::deque<std::string> onWait_;
  std::deque<int> pendingScript_;
  std::optional<FatalError> failNextRead_;
  std::optional<FatalError> failNextWrite_;
  bool failOpen_ = false;
  std::string sent_;
  std::string taken_;
  bool open_ = false;
  std::vector<SerialConfig> opens_;
  int closes_ = 0;
};

// Files in memory. Content is visible as soon as it is appended; `synced`
// is what the last sync (or a create) left on the storage, what a crash
// would keep. Every sync, rename and directory sync is noted in `log`.
class MemoryFileSystem : public FileSystem {
 public:
  struct File {
    std::string content;
    std::string synced;
    bool open = false;
    int closes = 0;
    bool special = false;  // a device or a FIFO (see putSpecial)
  };
  // A file on the storage already (synced).
  void put(const std::string& path, std::string content);
  // An existing device or FIFO, empty: probed as special; what is written to
  // it is kept as to any file; a rename onto it replaces it by a plain file.
  void putSpecial(const std::string& path);
  [[nodiscard]] bool exists(const std::string& path) const;
  // Whether it exists and holds a byte: a writer that creates its output
  // first (to hold the name) and then refuses leaves it empty, for the
  // replacing file system above to remove.
  [[nodiscard]] bool written(const std::string& path) const {
    return exists(path) && !content(path).empty();
  }
  // The content of a file; fails the test when it does not exist.
  [[nodiscard]] const std::string& content(const std::string& path) const;
  [[nodiscard]] const File& file(const std::string& path) const;
  // create or openForReading of `path` fails with `failure`.
  void failCreate(const std::string& path, FileFailure failure);
  void failOpen(const std::string& path, FileFailure failure);
  // Appends to `path` beyond `bytes` in all fail with DiskFull; what fits is kept.
  void limitSize(const std::string& path, std::size_t bytes);
  // A sync of `path` fails with `failure` (as a full disk found at the end).
  void failSync(const std::string& path, FileFailure failure);
  // A rename of `from` fails with `failure`, changing nothing.
  void failRename(const std::string& from, FileFailure failure) {
    renameFailures_.insert_or_assign(from, std::move(failure));
  }
  // "sync PATH", "rename FROM TO", "syncdir PATH", in the order done.
  [[nodiscard]] const std::vector<std::string>& log() const { return log_; }
  // The names of all files, in order.
  [[nodiscard]] std::vector<std::string> names() const;
  // `path`, when created, lets its writer gather this many bytes before
  // appending them, as a file that buffers its writes does.
  void allowGathering(const std::string& path, std::size_t bytes);

  Opened<OutputFile> create(const std::string& path) override;
  // As create, with a hold: while it lives, the path is refused as held by
  // another run ("being written by another velna, process 4242"); a refusal
  // of the path itself (not a missing directory) carries it as its name.
  PrivateFile createPrivate(const std::string& path) override;
  [[nodiscard]] bool held(const std::string& path) const { return held_.count(path) > 0; }
  Opened<InputFile> openForReading(const std::string& path) override;
  // A path with a create failure reports it; otherwise whether it exists and
  // whether it is special (putSpecial).
  Probe probeForWriting(const std::string& path) override;
  std::optional<FileFailure> rename(const std::string& from, const std::string& to) override;
  // Forgets the file; a missing one is FileNotFound.
  std::optional<FileFailure> remove(const std::string& path) override;
  std::optional<FileFailure> syncDirectoryOf(const std::string& path) override;
  // The files whose path has the part of `path` up to its last '/'.
  Listed namesBeside(const std::string& path) override;

 private:
  friend class MemoryOutput;
  std::map<std::string, File> files_;
  std::map<std::string, FileFailure> syncFailures_;
  std::vector<std::string> log_;
  std::map<std::string, FileFailure> createFailures_;
  std::map<std::string, FileFailure> openFailures_;
  std::map<std::string, std::size_t> limits_;
  std::map<std::string, std::size_t> gatherSizes_;
  std::map<std::string, int> held_;
  std::map<std::string, FileFailure> renameFailures_;
};

// Runs `body` and returns the exit status it ended the program with, or
// nullopt when it returned normally.
[[nodiscard]] std::optional<int> exitStatusOf(const std::function<void()>& body);

// A console, a port, files and a real ProgramEnd wired together.
struct Harness {
  Harness() { console.attach(end); }
  StopRequests stops;
  FakeConsole console;
  ProgramEnd end{console, stops};
  FakePort port{&end, &stops};
  MemoryFileSystem files;

  // exitStatusOf(body).
  std::optional<int> runUntilExit(const std::function<void()>& body) { return exitStatusOf(body); }
};

// Bytes from a record written as in the documentation: ": 01 00 00 02 00 FD"
// gives ":01000002 00FD" without the blanks. Only blanks are removed.
[[nodiscard]] std::string record(std::string_view spaced);

// A line as the listing and the screen end it: the text, then CR LF.
[[nodiscard]] std::string line(std::string_view text);

// Printable form of bytes for failure messages: "41 42 0D".
[[nodiscard]] std::string hexDump(std::string_view bytes);

// The name a table's case carries in test listings: printable ASCII in
// quotes, anything else as hexDump. Cases of structs print this from their
// PrintTo, so a case's name is the same in every run of the program.
[[nodiscard]] std::string caseName(std::string_view bytes);

// A double-byte field record (attribute and type 00) of `tokens`, two
// characters each with blanks between them left out, signed ones included
// ("-F-4 0063"): its count and checksum worked out as the backup adds the
// values. No line end.
[[nodiscard]] std::string doubleByteField(std::string tokens);

// `text` with every "\xHH" (as the terminal escapes show bytes) turned back
// into its byte.
[[nodiscard]] std::string unescaped(std::string_view text);

}  // namespace velna::testing
