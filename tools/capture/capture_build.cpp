#include "capture/capture_build.h"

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

}  // namespace

BuildResult buildCapture(FileSystem& files, const std::string& textPath,
                         const std::string& capturePath) {
  BuildResult checked = encodeText(files, textPath, [](const std::string&) {
    return std::optional<std::string>();
  });
  if (checked.refusal || checked.failure) return checked;

  Opened<OutputFile> capture = files.create(capturePath);
  if (capture.failure) {
    return BuildResult{std::nullopt, describeFailure(capturePath, *capture.failure), 0};
  }
  BuildResult written = encodeText(files, textPath, [&](const std::string& records) {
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
