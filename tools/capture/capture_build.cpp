#include "capture/capture_build.h"

#include "capture/capture_json.h"
#include "capture/line_reader.h"
#include "capture/output_files.h"

namespace velna::tools {

namespace {

// One pass over the text; every piece of the capture goes to `out`, which
// returns a failure text to stop the pass.
template <typename Out>
BuildResult encodeText(FileSystem& files, const std::string& textPath, Out out) {
  BuildResult result;
  Opened<InputFile> text = files.openForReading(textPath);
  if (text.failure) {
    result.failure = describeFailure(textPath, *text.failure);
    return result;
  }
  LineReader lines(*text.file);
  RecordTextEncoder encoder;
  std::string line;
  std::string records;
  for (;;) {
    const LineReader::Status status = lines.next(line);
    if (status == LineReader::Status::Failure) {
      result.failure = describeFailure(textPath, *lines.failure());
      return result;
    }
    records.clear();
    result.refusal = status == LineReader::Status::Line ? encoder.addLine(line, records)
                                                        : encoder.finish(records);
    if (result.refusal) return result;
    if (std::optional<std::string> failure = out(records)) {
      result.failure = std::move(failure);
      return result;
    }
    result.bytesWritten += records.size();
    if (status == LineReader::Status::End) return result;
  }
}

// The JSON export read back, in one pass as encodeText.
template <typename Out>
BuildResult encodeJson(FileSystem& files, const std::string& textPath, Out out) {
  BuildResult result;
  Opened<InputFile> text = files.openForReading(textPath);
  if (text.failure) {
    result.failure = describeFailure(textPath, *text.failure);
    return result;
  }
  JsonBuildResult read = readJsonCapture(*text.file, textPath, [&](std::string_view bytes) {
    result.bytesWritten += bytes.size();
    return out(std::string(bytes));
  });
  result.refusal = std::move(read.refusal);
  result.failure = std::move(read.failure);
  return result;
}

// True when the text is a JSON document: its first byte other than white
// space is '{', which starts no statement of the text format.
bool isJson(FileSystem& files, const std::string& textPath) {
  Opened<InputFile> text = files.openForReading(textPath);
  if (text.failure) return false;
  char c = 0;
  for (;;) {
    const InputFile::ReadResult got = text.file->read(&c, 1);
    if (got.failure || got.count == 0) return false;
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return c == '{';
  }
}

template <typename Out>
BuildResult encode(FileSystem& files, const std::string& textPath, bool json, Out out) {
  return json ? encodeJson(files, textPath, out) : encodeText(files, textPath, out);
}

}  // namespace

BuildResult buildCapture(FileSystem& files, const std::string& textPath,
                         const std::string& capturePath) {
  const bool json = isJson(files, textPath);
  BuildResult checked = encode(files, textPath, json, [](const std::string&) {
    return std::optional<std::string>();
  });
  if (checked.refusal || checked.failure) return checked;

  Opened<OutputFile> capture = files.create(capturePath);
  if (capture.failure) {
    return BuildResult{std::nullopt, describeFailure(capturePath, *capture.failure), 0};
  }
  BuildResult written = encode(files, textPath, json, [&](const std::string& records) {
    std::optional<std::string> failure;
    if (std::optional<FileFailure> f = capture.file->append(records)) {
      failure = describeFailure(capturePath, *f);
    }
    return failure;
  });
  if (std::optional<FileFailure> f = capture.file->close(); f && !written.failure) {
    written.failure = describeFailure(capturePath, *f);
  }
  return written;
}

}  // namespace velna::tools
