// The files of the capture tool beside those of every tool
// (common/tool_files.h): a listing converted to UTF-8 on its way out, a sink,
// and the place of a failure in a program end's report; and the one form in
// which the tool's outputs for people show bytes that are no text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/files/file_system.h"
#include "base/files/forwarding_file_system.h"
#include "base/text/text_codec.h"
#include "common/tool_files.h"

namespace velna::tools {

// The UTF-8 byte-order mark: a CSV export may start with it, and build reads
// a JSON document after it.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The bracketed part of a program end's report: "Disk full (writing X:
// reason)" gives "writing X: reason", "-" there named as the standard
// stream, the whole shown through shownText. Empty when the report has no
// such part (a break, a termination).
[[nodiscard]] std::string reportLocation(std::string_view report);

// `text` as the CSV and vCard exports and the listing on a terminal show
// it: what shownText shows, uncut (a control character, U+0080 to U+009F
// included, and every byte that is not part of valid UTF-8 as "\xHH", one
// per byte; a bidirectional or line-separating control as "\u202E"), except
// that a backslash stays a backslash and so does every byte of `kept` (the
// line ends of the output's own format). Valid UTF-8 of printable characters
// comes back unchanged; what comes back is always valid UTF-8 with no
// control character but those of `kept`. Examples: the bytes 1B 63 ("ESC
// c") give the text \x1Bc; 82 alone gives \x82; "a\b" stays a\b.
// REQUIRES: `kept` holds ASCII control bytes only (CR, LF, TAB).
[[nodiscard]] std::string escapedControls(std::string_view text, std::string_view kept = {});

// Creates its files through `inner` and converts what is written to them
// from Shift-JIS to UTF-8, a double-byte character never split. For a
// terminal (`Shown::ForTerminal`) the UTF-8 then passes through
// escapedControls, CR and LF kept, so that no control character of the
// listing reaches the terminal; otherwise it is the listing's bytes
// converted and nothing more. `inner` must outlive this object.
class Utf8FileSystem final : public ForwardingFileSystem {
 public:
  enum class Shown { AsConverted, ForTerminal };
  explicit Utf8FileSystem(FileSystem& inner, Shown shown = Shown::AsConverted)
      : inner_(inner), shown_(shown) {}
  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override;

 private:
  FileSystem& inner() override { return inner_; }
  FileSystem& inner_;
  const Shown shown_;
};

// A file system whose files live nowhere: nothing exists beforehand, the
// files it creates cannot be renamed, and there is no directory to sync.
class NowhereFileSystem : public FileSystem {
 public:
  [[nodiscard]] Probe probeForWriting(const std::string&) override { return {}; }
  [[nodiscard]] std::optional<FileFailure> rename(const std::string&,
                                                  const std::string&) override {
    return FileFailure{FatalError::PathFileAccessError, "these files cannot be renamed"};
  }
  [[nodiscard]] std::optional<FileFailure> syncDirectoryOf(const std::string&) override {
    return std::nullopt;
  }
};

}  // namespace velna::tools
