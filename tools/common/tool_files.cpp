/*
 * Sends the name "-" to the standard streams and other names to a disk layer that holds created
 * files back until commit, and words failures for messages. To look at the start of an input and
 * still read all of it, readFirstChunk consumes the first bytes and a PrefixedInput then replays
 * them ahead of the same file. The whole-file helpers each use a file system of their own, so
 * nothing stays pending after they return.
 */
#include "common/tool_files.h"

#include <algorithm>

#include "base/text/shown_text.h"
#include "base/text/text_codec.h"

namespace velna::tools {

namespace {
constexpr std::size_t kFirstChunkSize = 64 * 1024;
}  // namespace

std::string describeFailure(std::string_view doing, const std::string& path,
                            const FileFailure& failure) {
  const std::string& named = failure.name.empty() ? path : failure.name;
  // The word in `doing` picks the stream: "-" with "reading" gives "standard input", with
  // "creating" "standard output".
  const std::string name = named != kStandardOutput ? shownText(named, kShownPathCharacters)
                           : doing == "opening" || doing == "reading" ? "standard input"
                                                                      : "standard output";
  return std::string(doing) + " " + name + ": " + failure.reason;
}

ToolFileSystem::ToolFileSystem(const StopRequests* stops)
    : stops_(stops), disk_(TextCodec::shiftJis(), stops) {}

Opened<OutputFile> ToolFileSystem::create(const std::string& path) {
  if (path == kStandardOutput) return {standardOutputFile(stops_), std::nullopt};
  return disk_.create(path);
}

Opened<InputFile> ToolFileSystem::openForReading(const std::string& path) {
  if (path == kStandardOutput) return {standardInputFile(stops_), std::nullopt};
  return disk_.openForReading(path);
}

InputFile::ReadResult PrefixedInput::read(char* buffer, std::size_t capacity) {
  if (offset_ < prefix_.size()) {
    // One call never mixes prefix and rest: a 10-byte prefix read with capacity 4 gives 4, 4, then
    // 2 bytes.
    const std::size_t count = std::min(capacity, prefix_.size() - offset_);
    prefix_.copy(buffer, count, offset_);
    offset_ += count;
    return {count, std::nullopt};
  }
  if (rest_ == nullptr) return {0, std::nullopt};
  return rest_->read(buffer, capacity);
}

FirstChunk readFirstChunk(InputFile& file) {
  std::string chunk(kFirstChunkSize, '\0');
  const InputFile::ReadResult got = file.read(chunk.data(), chunk.size());
  if (got.failure) return {{}, got.failure};
  chunk.resize(got.count);
  return {std::move(chunk), std::nullopt};
}

std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes) {
  ToolFileSystem files;
  Opened<OutputFile> opened = files.create(path);
  if (opened.failure) return describeFailure("creating", path, *opened.failure);
  std::optional<FileFailure> failure = opened.file->append(bytes);
  // Closes even after a failed append, whose failure is the one kept.
  if (std::optional<FileFailure> closing = opened.file->close(); !failure) failure = closing;
  if (failure) return describeFailure("writing", path, *failure);
  if (std::optional<ReplacingFileSystem::CommitFailure> committing = files.commit()) {
    return describeFailure("replacing", path, committing->failure);
  }
  return std::nullopt;
}

std::optional<std::string> checkWritable(const std::string& path) {
  if (path == kStandardOutput) return std::nullopt;
  ToolFileSystem files;
  Opened<OutputFile> opened = files.create(path);
  if (opened.failure) return describeFailure("creating", path, *opened.failure);
  // Returning without commit() is what leaves an older file at `path` untouched.
  return std::nullopt;
}

}  // namespace velna::tools
