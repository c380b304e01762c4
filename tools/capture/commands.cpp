#include "capture/commands.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/text_codec.h"
#include "shell/texts.h"
#include "backup/backup_transfer.h"
#include "capture/capture_build.h"
#include "capture/capture_check.h"
#include "capture/capture_decoder.h"
#include "capture/capture_diff.h"
#include "capture/output_files.h"
#include "common/mode_table.h"

namespace velna::tools {

namespace {

constexpr std::string_view kProgram = "velna-capture";

constexpr std::string_view kUsage =
    "usage: velna-capture list NAME.VEL [-o OUT.MON] [--utf8]\n"
    "       velna-capture check NAME.VEL\n"
    "       velna-capture diff OLD.VEL NEW.VEL\n"
    "       velna-capture build TEXT -o NAME.VEL\n"
    "       velna-capture --help | --version\n";

void put(std::FILE* stream, std::string_view text) {
  (void)std::fwrite(text.data(), 1, text.size(), stream);
}

// A message of the tool on standard error: "velna-capture: " and the text.
void complain(std::string_view text) {
  put(stderr, kProgram);
  put(stderr, ": ");
  put(stderr, text);
  put(stderr, "\n");
}

std::string local(std::string_view shiftJis) { return TextCodec::forLocale().toOutside(shiftJis); }

int usageError(std::string_view problem) {
  complain(problem);
  put(stderr, kUsage);
  return kStatusFailed;
}

// The arguments of one command: plain operands and the options it allows.
struct Arguments {
  std::vector<std::string> operands;
  std::optional<std::string> output;
  bool utf8 = false;
};

std::optional<Arguments> parse(const std::vector<std::string>& args, bool allowOutput,
                               bool allowUtf8, std::string& problem) {
  Arguments parsed;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (allowOutput && (arg == "-o" || arg == "--output")) {
      if (i + 1 == args.size()) {
        problem = arg + " needs a file name";
        return std::nullopt;
      }
      parsed.output = args[++i];
    } else if (allowUtf8 && arg == "--utf8") {
      parsed.utf8 = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      problem = "unknown option " + arg;
      return std::nullopt;
    } else {
      parsed.operands.push_back(arg);
    }
  }
  return parsed;
}

// True when both names lead to one existing file: writing the one would
// destroy the other while it is read.
bool sameFile(const std::string& input, const std::string& output) {
  std::error_code error;
  return output != kStandardOutput && std::filesystem::equivalent(input, output, error);
}

std::string endOfCaptureText(const std::string& path, const DecodeEnd& end) {
  return path + ": the capture ends at byte " + std::to_string(end.charactersRead) +
         (end.insideRecord ? " inside a record" : " between records") +
         ", where a backup would still wait for the organizer";
}

int runList(const std::vector<std::string>& args, const StopRequests& stops) {
  std::string problem;
  std::optional<Arguments> parsed = parse(args, true, true, problem);
  if (!parsed) return usageError(problem);
  if (parsed->operands.size() != 1) return usageError("list takes one capture");
  const std::string& path = parsed->operands[0];
  if (parsed->output && sameFile(path, *parsed->output)) {
    complain(*parsed->output + ": is the capture itself; not overwritten");
    return kStatusFailed;
  }

  ToolFileSystem disk;
  Opened<InputFile> capture = disk.openForReading(path);
  if (capture.failure) {
    complain(describeFailure(path, *capture.failure));
    return kStatusFailed;
  }
  Utf8FileSystem utf8(disk);
  FileSystem& listingFiles = parsed->utf8 ? static_cast<FileSystem&>(utf8) : disk;
  const DecodeEnd end = decodeCapture(*capture.file, path, listingFiles,
                                      parsed->output.value_or(kStandardOutput), stops);
  switch (end.kind) {
    case DecodeEnd::Kind::Outcome:
      put(stderr, local(outcomeMessage(end.outcome)));
      put(stderr, "\n");
      return end.outcome == TransferOutcome::Completed ? kStatusClean : kStatusFound;
    case DecodeEnd::Kind::EndOfCapture:
      complain(endOfCaptureText(path, end));
      return kStatusFound;
    case DecodeEnd::Kind::Failure:
      complain(end.report.empty() ? std::string("stopped") : local(end.report));
      return kStatusFailed;
  }
  return kStatusFailed;
}

std::string_view endingName(CaptureEnding ending) {
  switch (ending) {
    case CaptureEnding::TransferEnd: return "transfer end";
    case CaptureEnding::Calendar: return "calendar";
    case CaptureEnding::OrganizerStop: return "organizer's stop";
    case CaptureEnding::None: return "none";
  }
  return "none";
}

void printSummary(const std::string& path, const CheckSummary& summary) {
  std::string text = path + ": " + std::to_string(summary.size) + " bytes\nblocks:";
  for (const ModeEntry& entry : kModeTable) {
    text += ' ';
    text += entry.name;
    text += ' ';
    text += std::to_string(summary.blocks[static_cast<std::size_t>(entry.mode)]);
  }
  text += "\nitems: " + std::to_string(summary.items) + " (" +
          std::to_string(summary.markedItems) + " marked)\nfields: " +
          std::to_string(summary.fields) + "\nends with: " + std::string(endingName(summary.ending)) +
          "\nfindings: " + std::to_string(summary.findings) + "\n";
  put(stdout, text);
}

int runCheck(const std::vector<std::string>& args) {
  std::string problem;
  std::optional<Arguments> parsed = parse(args, false, false, problem);
  if (!parsed) return usageError(problem);
  if (parsed->operands.size() != 1) return usageError("check takes one capture");
  const std::string& path = parsed->operands[0];

  ToolFileSystem disk;
  Opened<InputFile> capture = disk.openForReading(path);
  if (capture.failure) {
    complain(describeFailure(path, *capture.failure));
    return kStatusFailed;
  }
  const CheckSummary summary = checkCapture(*capture.file, [&](const CheckFinding& finding) {
    put(stdout, path + ":" + std::to_string(finding.offset) + ": " + finding.message + "\n");
  });
  if (summary.failure) {
    complain(describeFailure(path, *summary.failure));
    return kStatusFailed;
  }
  printSummary(path, summary);
  return summary.findings == 0 ? kStatusClean : kStatusFound;
}

void noteEnding(const std::string& path, const DecodeEnd& end) {
  if (end.kind == DecodeEnd::Kind::EndOfCapture) {
    complain(endOfCaptureText(path, end));
  } else if (end.outcome != TransferOutcome::Completed) {
    complain(path + ": " + local(outcomeMessage(end.outcome)));
  }
}

int runDiff(const std::vector<std::string>& args, const StopRequests& stops) {
  std::string problem;
  std::optional<Arguments> parsed = parse(args, false, false, problem);
  if (!parsed) return usageError(problem);
  if (parsed->operands.size() != 2) return usageError("diff takes two captures");
  const std::string& oldPath = parsed->operands[0];
  const std::string& newPath = parsed->operands[1];

  ToolFileSystem disk;
  const CaptureDiff diff = diffCaptures(disk, oldPath, newPath, stops);
  if (diff.failure) {
    complain(local(*diff.failure));
    return kStatusFailed;
  }
  noteEnding(oldPath, diff.oldEnd);
  noteEnding(newPath, diff.newEnd);
  for (const BlockDifference& block : diff.blocks) {
    std::string text = block.block.empty() ? std::string("(no block)") : local(block.block);
    text += ": " + std::to_string(block.lost.size()) + " lost, " +
            std::to_string(block.gained.size()) + " gained\n";
    for (const ListingItem& item : block.lost) text += "- " + local(itemText(item)) + "\n";
    for (const ListingItem& item : block.gained) text += "+ " + local(itemText(item)) + "\n";
    put(stdout, text);
  }
  return diff.blocks.empty() ? kStatusClean : kStatusFound;
}

int runBuild(const std::vector<std::string>& args) {
  std::string problem;
  std::optional<Arguments> parsed = parse(args, true, false, problem);
  if (!parsed) return usageError(problem);
  if (parsed->operands.size() != 1) return usageError("build takes one text file");
  if (!parsed->output) return usageError("build needs -o NAME.VEL");
  const std::string& textPath = parsed->operands[0];
  if (sameFile(textPath, *parsed->output)) {
    complain(*parsed->output + ": is the text itself; not overwritten");
    return kStatusFailed;
  }

  ToolFileSystem disk;
  const BuildResult result = buildCapture(disk, textPath, *parsed->output);
  if (result.refusal) {
    complain(textPath + ":" + std::to_string(result.refusal->line) + ": " + result.refusal->reason);
    return kStatusFound;
  }
  if (result.failure) {
    complain(*result.failure);
    return kStatusFailed;
  }
  return kStatusClean;
}

}  // namespace

int runCaptureTool(const std::vector<std::string>& args, const StopRequests& stops) {
  if (args.empty()) return usageError("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    put(stdout, kUsage);
    return kStatusClean;
  }
  if (command == "--version") {
    put(stdout, std::string(kProgram) + " " + std::string(texts::kVersion) + "\n");
    return kStatusClean;
  }
  if (command == "list") return runList(args, stops);
  if (command == "check") return runCheck(args);
  if (command == "diff") return runDiff(args, stops);
  if (command == "build") return runBuild(args);
  return usageError("unknown command " + command);
}

}  // namespace velna::tools
