#include "capture/commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "shell/command_options.h"
#include "shell/program_start.h"
#include "shell/shown_text.h"
#include "shell/text_codec.h"
#include "shell/texts.h"
#include "backup/backup_transfer.h"
#include "backup/capture_check.h"
#include "capture/capture_build.h"
#include "capture/capture_decoder.h"
#include "capture/capture_diff.h"
#include "capture/capture_export.h"
#include "capture/output_files.h"
#include "common/mode_table.h"

namespace velna::tools {

namespace {

constexpr std::string_view kProgram = "velna-capture";

constexpr OptionSpec kOutputOption{"output", 'o', "FILE", "list, build, export: write to FILE instead"};
constexpr OptionSpec kUtf8Option{"utf8", 0, {}, "list: the listing in UTF-8"};
constexpr OptionSpec kFormatOption{"format", 0, "FORMAT", "export: json, csv or vcard"};
constexpr OptionSpec kBomOption{"bom", 0, {}, "export --format csv: start with a byte-order mark"};

// Options by command; the help shows them all.
constexpr std::array<OptionSpec, 2> kListOptions = {kOutputOption, kUtf8Option};
constexpr std::array<OptionSpec, 1> kBuildOptions = {kOutputOption};
constexpr std::array<OptionSpec, 3> kExportOptions = {kOutputOption, kFormatOption, kBomOption};
constexpr std::array<OptionSpec, 4> kAllOptions = {kOutputOption, kUtf8Option, kFormatOption,
                                                   kBomOption};
constexpr std::array<OptionSpec, 0> kNoOptions = {};

std::string usage() {
  return "usage: velna-capture list NAME.VEL [-o OUT.MON] [--utf8]\n"
         "       velna-capture check NAME.VEL\n"
         "       velna-capture diff OLD.VEL NEW.VEL\n"
         "       velna-capture build TEXT -o NAME.VEL\n"
         "       velna-capture export NAME.VEL --format json|csv|vcard [-o OUT] [--bom]\n"
         "       velna-capture -h | --help | --version\n"
         "Lists, checks, compares, builds and exports the captures (.VEL) of velna's backups.\n"
         "Options may stand before or after the file names.\n"
         "\n" +
         optionsHelp(kAllOptions) +
         "\n"
         "Exit status: 0 list: completed, check: whole, diff: equal, build, export: written;\n"
         "1 list: another ending, check: findings, diff: differ, build: refused,\n"
         "export: damaged;\n"
         "2 a file cannot be read or written, bad arguments.\n";
}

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
  put(stderr, refusalText(kProgram, problem));
  return kStatusFailed;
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

int runList(const ParsedArguments& parsed, const StopRequests& stops) {
  if (parsed.operands.size() != 1) return usageError("list takes one capture");
  const std::string& path = parsed.operands[0];
  const std::optional<std::string> output = parsed.last("output");
  if (output && sameFile(path, *output)) {
    complain(shownText(*output) + ": is the capture itself; not overwritten");
    return kStatusFailed;
  }

  ToolFileSystem disk;
  Opened<InputFile> capture = disk.openForReading(path);
  if (capture.failure) {
    complain(describeFailure(path, *capture.failure));
    return kStatusFailed;
  }
  Utf8FileSystem utf8(disk);
  FileSystem& listingFiles = parsed.has("utf8") ? static_cast<FileSystem&>(utf8) : disk;
  const DecodeEnd end = decodeCapture(*capture.file, path, listingFiles,
                                      output.value_or(kStandardOutput), stops);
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

int runCheck(const ParsedArguments& parsed, const StopRequests&) {
  if (parsed.operands.size() != 1) return usageError("check takes one capture");
  const std::string& path = parsed.operands[0];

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

int runDiff(const ParsedArguments& parsed, const StopRequests& stops) {
  if (parsed.operands.size() != 2) return usageError("diff takes two captures");
  const std::string& oldPath = parsed.operands[0];
  const std::string& newPath = parsed.operands[1];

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

int runBuild(const ParsedArguments& parsed, const StopRequests&) {
  if (parsed.operands.size() != 1) return usageError("build takes one text file");
  const std::optional<std::string> output = parsed.last("output");
  if (!output) return usageError("build needs -o NAME.VEL");
  const std::string& textPath = parsed.operands[0];
  if (sameFile(textPath, *output)) {
    complain(shownText(*output) + ": is the text itself; not overwritten");
    return kStatusFailed;
  }

  ToolFileSystem disk;
  const BuildResult result = buildCapture(disk, textPath, *output);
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

int runExport(const ParsedArguments& parsed, const StopRequests& stops) {
  if (parsed.operands.size() != 1) return usageError("export takes one capture");
  const std::optional<std::string> formatName = parsed.last("format");
  if (!formatName) return usageError("export needs --format json, csv or vcard");
  const std::optional<ExportFormat> format = exportFormatOf(*formatName);
  if (!format) {
    return usageError("unknown format '" + shownText(*formatName) + "' (json, csv or vcard)");
  }
  const std::string& path = parsed.operands[0];
  const std::string output = parsed.last("output").value_or(kStandardOutput);
  if (sameFile(path, output)) {
    complain(shownText(output) + ": is the capture itself; not overwritten");
    return kStatusFailed;
  }

  ToolFileSystem disk;
  const ExportResult result =
      exportCapture(disk, path, output, {*format, parsed.has("bom")}, stops);
  if (result.failure) {
    complain(local(*result.failure));
    return kStatusFailed;
  }
  if (result.damage) {
    complain(shownText(path, kShownPathCharacters) + ":" + std::to_string(result.damage->offset) +
             ": " + result.damage->message +
             " (" + result.damage->kind + ")");
    return kStatusFound;
  }
  return kStatusClean;
}

// The commands: each with its options; `run` gets what the table parsed.
struct Command {
  std::string_view name;
  std::span<const OptionSpec> options;
  int (*run)(const ParsedArguments& parsed, const StopRequests& stops);
};

constexpr std::array<Command, 5> kCommands = {{
    {"list", kListOptions, runList},
    {"check", kNoOptions, runCheck},
    {"diff", kNoOptions, runDiff},
    {"build", kBuildOptions, runBuild},
    {"export", kExportOptions, runExport},
}};

// -h/--help and --version, wherever they stand, are answered here.
std::optional<int> answered(const ParsedArguments& parsed) {
  switch (parsed.request) {
    case ArgumentsRequest::Help: put(stdout, usage()); return kStatusClean;
    case ArgumentsRequest::Version: put(stdout, versionLine(kProgram)); return kStatusClean;
    case ArgumentsRequest::Refuse: return usageError(parsed.problem);
    case ArgumentsRequest::Run: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

int runCaptureTool(const std::vector<std::string>& args, const StopRequests& stops) {
  const ParsedArguments top = parseArguments(args, kNoOptions, OperandOrder::StopAtFirst);
  if (std::optional<int> status = answered(top)) return *status;
  if (top.operands.empty()) return usageError("no command given");
  const std::string& name = top.operands.front();
  const auto command = std::find_if(kCommands.begin(), kCommands.end(),
                                    [&](const Command& c) { return c.name == name; });
  if (command == kCommands.end()) return usageError("unknown command '" + shownText(name) + "'");
  const std::vector<std::string> rest(top.operands.begin() + 1, top.operands.end());
  const ParsedArguments parsed = parseArguments(rest, command->options);
  if (std::optional<int> status = answered(parsed)) return *status;
  // Every command shows texts of the capture in the locale's encoding.
  if (const auto missing = missingConverterLine(kProgram, TextCodec::forLocale())) {
    put(stderr, *missing);
    return kMissingConverterStatus;
  }
  return command->run(parsed, stops);
}

}  // namespace velna::tools
