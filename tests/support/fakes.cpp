/*
 * Answers the program's console, port and file calls from queues, strings and maps that a test
 * fills beforehand. Typed lines, keys, late chunks and scripted counts leave from the front of
 * their queues; the port keeps its input in one string with a read position, and the file system
 * keeps contents and planned failures in maps by path. The writers and holds it hands out refer
 * back into those maps, so the file system has to outlive them. The text helpers at the end build
 * and show the byte strings that tests compare.
 */
#include "support/fakes.h"

#include "link/link_protocol.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace velna::testing {

// The hook runs before checkPoint, so a stop requested in it is already pending when this same
// call looks. With no line left an attached ProgramEnd gets the fatal error; a console without one
// throws.
std::string FakeConsole::readLine() {
  if (onReadLine) onReadLine();
  if (end_ != nullptr) end_->checkPoint();
  if (lines_.empty()) {
    if (end_ != nullptr) end_->fatalError(FatalError::InputPastEndOfFile, "");
    throw ScriptExhausted("no typed line left");
  }
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  screen_ += line;
  screen_ += "\r\n";
  return line;
}

// Counts empty polls in a row: 100000 of them return an empty string and the next one throws. A
// key taken here restarts the count, while waitKey and discardKeys leave it alone.
std::string FakeConsole::pollKey() {
  if (end_ != nullptr) end_->checkPoint();
  if (keys_.empty()) {
    // A loop that polls for ever in a test would hang it.
    if (++idlePolls_ > 100000) throw ScriptExhausted("polled 100000 times for a key");
    return "";
  }
  idlePolls_ = 0;
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

// Throws when the keys run out even with a ProgramEnd attached, where readLine would report a
// fatal error to it.
std::string FakeConsole::waitKey() {
  if (end_ != nullptr) end_->checkPoint();
  if (keys_.empty()) throw ScriptExhausted("waited for a key with none left");
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

// Replaces what is left of an earlier script; an empty list brings the real count back at once.
void FakePort::scriptPendingCounts(std::vector<int> counts) {
  pendingScript_.assign(counts.begin(), counts.end());
}

PortStatus FakePort::stopPending() const {
  if (stops_ == nullptr || stops_->pending() == StopRequest::None) return std::nullopt;
  return PortFailure::stopped(stops_->pending());
}

// A refused open is neither listed in opens() nor registered with ProgramEnd, so there is nothing
// to close after it.
PortStatus FakePort::open(SerialConfig config) {
  if (failOpen_) return PortFailure::device(FatalError::DeviceUnavailable, "fake port");
  open_ = true;
  opens_.push_back(config);
  if (end_ != nullptr) end_->registerOpen(endingClose_);
  return std::nullopt;
}

// Goes one character at a time, so a stop or a planned failure can strike in mid-read; the
// characters taken before it are returned with the failure. A planned failure replaces a pending
// stop. Reading zero characters looks at neither.
PortRead FakePort::readChars(int count) {
  PortRead read;
  std::string& result = read.chars;
  for (int i = 0; i < count; ++i) {
    read.failure = stopPending();
    if (failNextRead_) {
      read.failure = PortFailure::device(*failNextRead_, "fake port");
      failNextRead_.reset();
    }
    if (read.failure) break;
    if (readPos_ == arrived_.size()) {
      if (onWait_.empty()) throw ScriptExhausted("the organizer has nothing more to send");
      arrived_ += onWait_.front();
      onWait_.pop_front();
      if (readPos_ == arrived_.size()) {
        // An empty chunk gave no character: stepping back cancels the loop's ++i, and the next
        // pass checks for a stop again before it takes another chunk.
        --i;
        continue;
      }
    }
    result.push_back(arrived_[readPos_++]);
  }
  taken_ += result;
  return read;
}

PortStatus FakePort::write(std::string_view bytes) {
  if (failNextWrite_) {
    // Copied out first because reset empties the optional; the write after this one succeeds
    // again.
    const FatalError kind = *failNextWrite_;
    failNextWrite_.reset();
    return PortFailure::device(kind, "fake port");
  }
  sent_.append(bytes);
  if (responder) responder(*this, bytes);
  return std::nullopt;
}

// `sent` grows only after a write succeeded, so it is the count of characters really gone out.
// With run "ABC", waiting 1 and a responder that answers "A" with one character, the second pass
// finds 1 >= 1 and stops with sent 1. Each such look uses up one scripted count.
PortRun FakePort::writeRun(std::string_view run, int waiting) {
  PortRun result;
  for (; result.sent < run.size(); ++result.sent) {
    if (result.sent > 0) {
      result.failure = stopPending();
      if (result.failure || pendingCount() >= waiting) break;
    }
    result.failure = write(run.substr(result.sent, 1));
    if (result.failure) break;
  }
  return result;
}

// Scripted counts are returned as they stand; the real count is capped at 256, so 300 waiting
// characters are reported as 256.
int FakePort::pendingCount() {
  if (!pendingScript_.empty()) {
    const int count = pendingScript_.front();
    pendingScript_.pop_front();
    return count;
  }
  return static_cast<int>(std::min<std::size_t>(waitingCount(), 256));
}

// Closing a closed port changes nothing and is not counted. `open_` is cleared before ProgramEnd
// is told, so a close called again from there returns at once.
PortStatus FakePort::close() {
  if (!open_) return std::nullopt;
  open_ = false;
  ++closes_;
  // Drops what was read and keeps the rest for the next open: "ABCD" read up to 3 becomes "D" at
  // 0. Both lines belong together, as waitingCount subtracts the position from the length.
  arrived_.erase(0, readPos_);
  readPos_ = 0;
  if (end_ != nullptr) end_->registerClosed(endingClose_);
  return std::nullopt;
}

// A friend of MemoryFileSystem: it notes syncs in the log.
class MemoryOutput : public OutputFile {
 public:
  MemoryOutput(MemoryFileSystem& owner, std::string path, std::optional<std::size_t> limit,
               std::size_t gatherSize)
      : owner_(owner), path_(std::move(path)), file_(owner.files_[path_]), limit_(limit),
        gatherSize_(gatherSize) {}
  // At the limit the part that fits is kept: limit 10, 8 bytes there and 5 more appended leaves 10
  // and reports DiskFull.
  std::optional<FileFailure> append(std::string_view bytes) override {
    if (limit_ && file_.content.size() + bytes.size() > *limit_) {
      file_.content.append(bytes.substr(0, *limit_ - file_.content.size()));
      return FileFailure{FatalError::DiskFull, "no space left on device"};
    }
    file_.content.append(bytes);
    return std::nullopt;
  }
  // Logged before the failure is looked up, so a failing sync shows in the log too, with `synced`
  // left as it was.
  std::optional<FileFailure> sync() override {
    owner_.log_.push_back("sync " + path_);
    if (auto it = owner_.syncFailures_.find(path_); it != owner_.syncFailures_.end()) {
      return it->second;
    }
    file_.synced = file_.content;
    return std::nullopt;
  }
  std::optional<FileFailure> close() override {
    file_.open = false;
    ++file_.closes;
    return std::nullopt;
  }
  std::size_t gatherSize() const override { return gatherSize_; }

 private:
  MemoryFileSystem& owner_;
  // Declared before `file_`, whose initializer looks the path up; members are initialized in the
  // order of declaration.
  const std::string path_;
  // Map entries stay in place while other paths are added or erased, but renaming or removing this
  // path erases the entry referred to, so the writer must be done by then.
  MemoryFileSystem::File& file_;
  std::optional<std::size_t> limit_;
  std::size_t gatherSize_;
};

namespace {

class MemoryInput : public InputFile {
 public:
  explicit MemoryInput(std::string content) : content_(std::move(content)) {}
  // At the end it returns 0 bytes and no failure. The content is the reader's own copy, so later
  // writes to the file do not show.
  ReadResult read(char* buffer, std::size_t capacity) override {
    const std::size_t n = std::min(capacity, content_.size() - pos_);
    std::copy_n(content_.data() + pos_, n, buffer);
    pos_ += n;
    return {n, std::nullopt};
  }

 private:
  std::string content_;
  std::size_t pos_ = 0;
};

}  // namespace

void MemoryFileSystem::put(const std::string& path, std::string content) {
  File& file = files_[path];
  // Copied before the next line moves `content` away.
  file.synced = content;
  file.content = std::move(content);
}

void MemoryFileSystem::putSpecial(const std::string& path) {
  File& file = files_[path];
  file = File{};
  file.special = true;
}

bool MemoryFileSystem::exists(const std::string& path) const {
  return files_.count(path) != 0;
}

const MemoryFileSystem::File& MemoryFileSystem::file(const std::string& path) const {
  auto it = files_.find(path);
  if (it == files_.end()) throw std::logic_error("no file named " + path);
  return it->second;
}

const std::string& MemoryFileSystem::content(const std::string& path) const {
  return file(path).content;
}

void MemoryFileSystem::failCreate(const std::string& path, FileFailure failure) {
  createFailures_.insert_or_assign(path, std::move(failure));
}

void MemoryFileSystem::failOpen(const std::string& path, FileFailure failure) {
  openFailures_.insert_or_assign(path, std::move(failure));
}

// Read when the file is created; a writer already open keeps the limit it got.
void MemoryFileSystem::limitSize(const std::string& path, std::size_t bytes) {
  limits_[path] = bytes;
}

void MemoryFileSystem::allowGathering(const std::string& path, std::size_t bytes) {
  gatherSizes_[path] = bytes;
}

// The planned failure comes first, so a refused create leaves an existing file's content alone. A
// successful one empties `synced` as well: the old content would not outlast a crash.
Opened<OutputFile> MemoryFileSystem::create(const std::string& path) {
  if (auto it = createFailures_.find(path); it != createFailures_.end()) {
    return {nullptr, it->second};
  }
  File& file = files_[path];
  file.content.clear();
  file.synced.clear();
  file.open = true;
  std::optional<std::size_t> limit;
  if (auto it = limits_.find(path); it != limits_.end()) limit = it->second;
  const auto gather = gatherSizes_.find(path);
  return {std::make_unique<MemoryOutput>(*this, path, limit,
                                         gather == gatherSizes_.end() ? 0 : gather->second),
          std::nullopt};
}

namespace {
class MemoryHold final : public FileHold {
 public:
  MemoryHold(std::map<std::string, int>& held, std::string path)
      : held_(held), path_(std::move(path)) {
    ++held_[path_];
  }
  ~MemoryHold() override {
    // The entry goes at zero because held() asks whether the path is in the map, not for its
    // number.
    if (--held_[path_] == 0) held_.erase(path_);
  }

 private:
  std::map<std::string, int>& held_;
  const std::string path_;
};
}  // namespace

// The hold is checked before create, which would empty the file that the other writer is filling.
PrivateFile MemoryFileSystem::createPrivate(const std::string& path) {
  if (held(path)) {
    return {nullptr, nullptr,
            FileFailure{FatalError::PathFileAccessError, "being written by another velna, process 4242",
                        path}};
  }
  Opened<OutputFile> opened = create(path);
  if (opened.failure) {
    // What refuses at the name stands in the way; a missing directory does not.
    if (opened.failure->kind != FatalError::PathNotFound) opened.failure->name = path;
    return {nullptr, nullptr, opened.failure};
  }
  return {std::move(opened.file), std::make_unique<MemoryHold>(held_, path), std::nullopt};
}

void MemoryFileSystem::failSync(const std::string& path, FileFailure failure) {
  syncFailures_.insert_or_assign(path, std::move(failure));
}

std::vector<std::string> MemoryFileSystem::names() const {
  std::vector<std::string> names;
  for (const auto& [name, file] : files_) names.push_back(name);
  return names;
}

FileSystem::Probe MemoryFileSystem::probeForWriting(const std::string& path) {
  if (auto it = createFailures_.find(path); it != createFailures_.end()) {
    return {true, it->second};
  }
  const auto it = files_.find(path);
  if (it == files_.end()) return {false, std::nullopt};
  return {true, std::nullopt, it->second.special};
}

// Logged even when it fails. The file is moved out before its entry is erased, so renaming a path
// to itself keeps it.
std::optional<FileFailure> MemoryFileSystem::rename(const std::string& from,
                                                    const std::string& to) {
  log_.push_back("rename " + from + " " + to);
  if (auto failing = renameFailures_.find(from); failing != renameFailures_.end()) return failing->second;
  auto it = files_.find(from);
  if (it == files_.end()) return FileFailure{FatalError::FileNotFound, "no such file"};
  File moved = std::move(it->second);
  files_.erase(it);
  files_.insert_or_assign(to, std::move(moved));
  return std::nullopt;
}

std::optional<FileFailure> MemoryFileSystem::remove(const std::string& path) {
  if (files_.erase(path) == 0) return FileFailure{FatalError::FileNotFound, "no such file"};
  return std::nullopt;
}

// For "D/A" the prefix is "D/": "D/B" is listed, "D/E/F" is not. Without a slash the prefix is
// empty and names holding no slash are listed.
Listed MemoryFileSystem::namesBeside(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  Listed listed;
  for (const auto& [name, file] : files_) {
    if (name.starts_with(prefix) && name.find('/', prefix.size()) == std::string::npos) {
      listed.names.push_back(name);
    }
  }
  return listed;
}

std::optional<FileFailure> MemoryFileSystem::syncDirectoryOf(const std::string& path) {
  log_.push_back("syncdir " + path);
  return std::nullopt;
}

Opened<InputFile> MemoryFileSystem::openForReading(const std::string& path) {
  if (auto it = openFailures_.find(path); it != openFailures_.end()) {
    return {nullptr, it->second};
  }
  auto it = files_.find(path);
  if (it == files_.end()) {
    return {nullptr, FileFailure{FatalError::FileNotFound, "no such file"}};
  }
  return {std::make_unique<MemoryInput>(it->second.content), std::nullopt};
}

// Only ProgramExit is caught; ScriptExhausted and the rest pass on to the test.
std::optional<int> exitStatusOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramExit& exit) {
    return exit.status;
  }
  return std::nullopt;
}

std::string record(std::string_view spaced) {
  std::string bytes;
  for (char c : spaced) {
    if (c != ' ') bytes.push_back(c);
  }
  return bytes;
}

std::string line(std::string_view text) {
  std::string bytes(text);
  bytes += "\r\n";
  return bytes;
}

std::string hexDump(std::string_view bytes) {
  std::string out;
  char buffer[4];
  // Taken as unsigned so that a byte such as FF prints as two digits and, with its NUL, fits the
  // buffer.
  for (unsigned char c : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X", c);
    if (!out.empty()) out.push_back(' ');
    out += buffer;
  }
  return out;
}

// Empty input counts as printable and gives a pair of quotes.
std::string caseName(std::string_view bytes) {
  const bool printable = std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  return printable ? "\"" + std::string(bytes) + "\"" : hexDump(bytes);
}

// "\x41B" gives "AB". An escape cut short by the end stays as text; two characters that do not
// start a hexadecimal number make stoi throw.
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "\\x" && i + 4 <= text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// "3042" gives ":0200000030428C": 2 values, and 2 + 48 + 66 = 116, whose complement to 256 is 140,
// or 8C. The count has two digits, so at most 255 values fit.
std::string doubleByteField(std::string tokens) {
  std::erase(tokens, ' ');
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::size_t count = tokens.size() / 2;
  std::string bytes = ":";
  bytes += kHex[count >> 4];
  bytes += kHex[count & 15];
  bytes += "000000" + tokens;
  int sum = static_cast<int>(count);
  for (std::size_t at = 0; at < tokens.size(); at += 2) sum += hexValue(tokens.substr(at, 2));
  // The remainder of a negative number is negative or zero in C++, hence the 256 added before the
  // second remainder.
  const int check = ((-sum) % 256 + 256) % 256;
  bytes += kHex[check >> 4];
  bytes += kHex[check & 15];
  return bytes;
}

}  // namespace velna::testing
