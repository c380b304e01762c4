#include "capture/capture_build.h"

#include "capture/capture_json.h"
#include "capture/import_build.h"
#include "capture/output_files.h"
#include "common/line_reader.h"

namespace velna::tools {

namespace {

// One pass over the opened text; every piece of the capture goes to `out`,
// which returns a failure text to stop the pass.
template <typename Out>
BuildResult encodeText(InputFile& text, const std::string& textPath, Out out) {
  BuildResult result;
  LineReader lines(text);
  RecordTextEncoder encoder;
  std::string line;
  std::string records;
  for (;;) {
    const LineReader::Status status = lines.next(line);
    if (status == LineReader::Status::Failure) {
      result.failure = describeFailure("reading", textPath, *lines.failure());
      return result;
    }
    if (status == LineReader::Status::TooLong) {
      result.refusal = EncodeError{static_cast<int>(lines.lineNumber()), tooLongReason()};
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
BuildResult encodeJson(InputFile& text, const std::string& textPath, Out out) {
  BuildResult result;
  JsonBuildResult read = readJsonCapture(text, textPath, [&](std::string_view bytes) {
    result.bytesWritten += bytes.size();
    return out(bytes);
  });
  result.refusal = std::move(read.refusal);
  result.failure = std::move(read.failure);
  return result;
}

template <typename Out>
BuildResult encode(InputFile& text, const std::string& textPath, bool json, Out out) {
  return json ? encodeJson(text, textPath, out) : encodeText(text, textPath, out);
}

template <typename Out>
BuildResult encodeFile(FileSystem& files, const std::string& textPath, bool json, Out out) {
  Opened<InputFile> text = files.openForReading(textPath);
  if (text.failure) {
    return BuildResult{std::nullopt, describeFailure("opening", textPath, *text.failure), 0};
  }
  return encode(*text.file, textPath, json, out);
}

}  // namespace

BuildResult buildCapture(FileSystem& files, const std::string& textPath,
                         const std::string& capturePath) {
  return buildCapture(files, textPath, capturePath, BuildOptions{});
}

BuildResult encodeInput(InputFile& text, const std::string& textPath, bool json,
                        const std::function<std::optional<std::string>(std::string_view)>& out) {
  return encode(text, textPath, json, out);
}

BuildResult buildCapture(FileSystem& files, const std::string& textPath,
                         const std::string& capturePath, const BuildOptions& options) {
  const auto none = [](std::string_view) { return std::optional<std::string>(); };
  const bool fromStandardInput = textPath == kStandardOutput;
  Opened<InputFile> stream{nullptr, std::nullopt};
  FirstChunk first;
  if (fromStandardInput) {
    stream = files.openForReading(textPath);
    if (stream.failure) {
      return BuildResult{std::nullopt, describeFailure("opening", textPath, *stream.failure), 0};
    }
    first = readFirstChunk(*stream.file);
    if (first.failure) {
      return BuildResult{std::nullopt, describeFailure("reading", textPath, *first.failure), 0};
    }
  }
  InputFormat format = options.from.value_or(fromStandardInput ? recognisedFormat(first.bytes)
                                                                 : InputFormat::Text);
  // Taken before the text is read: the capture's name is this build's from
  // its first look at it to its rename, and a backup or another build of the
  // name meanwhile is refused.
  Opened<OutputFile> capture = files.create(capturePath);
  if (capture.failure) {
    return BuildResult{std::nullopt, describeFailure("creating", capturePath, *capture.failure), 0};
  }
  if (!fromStandardInput && !options.from) {
    Opened<InputFile> text = files.openForReading(textPath);
    if (!text.failure) format = recognisedFormat(readFirstChunk(*text.file).bytes);
  }
  if (isImported(format) || options.onto) {
    BuildResult built = buildImported(files, textPath, std::move(first.bytes), stream.file.get(),
                                      format, *capture.file, capturePath, options);
    if (std::optional<FileFailure> f = capture.file->close(); f && !built.failure) {
      built.failure = describeFailure("writing", capturePath, *f);
    }
    return built;
  }
  const bool json = format == InputFormat::Json;
  if (!fromStandardInput) {
    BuildResult checked = encodeFile(files, textPath, json, none);
    if (checked.refusal || checked.failure) return checked;
  }
  const auto write = [&](std::string_view records) {
    std::optional<std::string> failure;
    if (std::optional<FileFailure> f = capture.file->append(records)) {
      failure = describeFailure("writing", capturePath, *f);
    }
    return failure;
  };
  BuildResult written;
  if (fromStandardInput) {
    const bool more = !first.bytes.empty();
    PrefixedInput text(std::move(first.bytes), more ? stream.file.get() : nullptr);
    written = encode(text, textPath, json, write);
  } else {
    written = encodeFile(files, textPath, json, write);
  }
  if (std::optional<FileFailure> f = capture.file->close(); f && !written.failure) {
    written.failure = describeFailure("writing", capturePath, *f);
  }
  return written;
}

}  // namespace velna::tools
