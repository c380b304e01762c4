/*
 * Turns a data source into one byte string of records, either copying a capture as it stands or
 * encoding text line by line. loadMemory chooses the source and the route, and readWhole or
 * encodeLines then reads to the end of the input. Input is only read forward, so bytes taken from
 * standard input to tell the two forms apart are handed on to the chosen route.
 */
#include "memory.h"

#include <vector>
#include <utility>

#include "common/line_reader.h"
#include "common/record_text.h"
#include "common/tool_files.h"
#include "base/files/capture_names.h"
#include "base/text/shown_text.h"

namespace velna::organizer {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

LoadedMemory failed(std::string problem) { return {std::nullopt, std::move(problem)}; }

std::string shownName(const std::string& path) {
  return path == tools::kStandardOutput ? std::string("standard input")
                                        : shownText(path, kShownPathCharacters);
}

// `bytes` comes in holding what the caller has already taken from the file, and the rest is
// appended after it. A read failure drops everything gathered so far, so a partial capture is
// never returned.
LoadedMemory readWhole(InputFile& file, const std::string& path, std::string bytes) {
  std::vector<char> buffer(kChunk);
  for (;;) {
    const InputFile::ReadResult got = file.read(buffer.data(), buffer.size());
    if (got.failure) return failed(tools::describeFailure("reading", path, *got.failure));
    if (got.count == 0) return {std::move(bytes), {}};
    bytes.append(buffer.data(), got.count);
  }
}

// `path` goes into messages about failed reads and `name` into refusals of a line, as in "reading
// sample.txt:3: reason".
LoadedMemory encodeLines(InputFile& file, const std::string& path, const std::string& name) {
  tools::LineReader lines(file);
  tools::RecordTextEncoder encoder;
  std::string bytes;
  std::string line;
  const auto refused = [&](std::size_t number, const std::string& reason) {
    return failed("reading " + name + ":" + std::to_string(number) + ": " + reason);
  };
  for (;;) {
    switch (lines.next(line)) {
      case tools::LineReader::Status::Failure:
        return failed(tools::describeFailure("reading", path, *lines.failure()));
      case tools::LineReader::Status::TooLong:
        return refused(lines.lineNumber(), tools::tooLongReason());
      case tools::LineReader::Status::End:
        // The encoder can still refuse at the end of the input, and its error names the line
        // itself, so the reader's current number is not used.
        if (auto error = encoder.finish(bytes)) return refused(error->line, error->reason);
        return {std::move(bytes), {}};
      case tools::LineReader::Status::Line:
        if (auto error = encoder.addLine(line, bytes)) return refused(error->line, error->reason);
        break;
    }
  }
}

}  // namespace

LoadedMemory loadMemory(FileSystem& files, const std::string& path) {
  if (path.empty()) {
    tools::PrefixedInput sample{std::string(kSampleText), nullptr};
    return encodeLines(sample, "sample.txt", "sample.txt");
  }
  Opened<InputFile> opened = files.openForReading(path);
  if (opened.failure) return failed(tools::describeFailure("opening", path, *opened.failure));
  if (hasCaptureExtension(path)) return readWhole(*opened.file, path, {});
  if (path != tools::kStandardOutput) return encodeLines(*opened.file, path, shownName(path));

  // Standard input: a capture starts with a record, a text never does.
  tools::FirstChunk first = tools::readFirstChunk(*opened.file);
  if (first.failure) return failed(tools::describeFailure("reading", path, *first.failure));
  if (!first.bytes.empty() && first.bytes.front() == ':') {
    return readWhole(*opened.file, path, std::move(first.bytes));
  }
  // Taken before the move below, after which first.bytes can no longer be asked. An empty first
  // chunk means the input has ended, so the file is not passed on to be read again.
  const bool more = !first.bytes.empty();
  tools::PrefixedInput text(std::move(first.bytes), more ? opened.file.get() : nullptr);
  return encodeLines(text, path, shownName(path));
}

}  // namespace velna::organizer
