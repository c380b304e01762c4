// The files of the capture tool beside those of every tool
// (common/tool_files.h): a listing converted on its way out and the choice
// of its encoding, a sink, and the place of a failure in a program end's
// report; and the one form in which the tool's outputs for people show bytes
// that are no text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
// from Shift-JIS to `codec`'s encoding, a double-byte character never split.
// For a terminal (`Shown::ForTerminal`) the converted text then has its
// control characters escaped, CR and LF kept, so that none of the listing
// reaches the terminal: through escapedControls where `codec` is UTF-8, else
// each ASCII control byte as "\xHH" (base/text/shown_text.h); otherwise it is
// the listing's bytes converted and nothing more. `inner` must outlive this
// object.
class ConvertingFileSystem final : public ForwardingFileSystem {
 public:
  enum class Shown { AsConverted, ForTerminal };
  ConvertingFileSystem(FileSystem& inner, TextCodec codec, Shown shown = Shown::AsConverted)
      : inner_(inner), codec_(std::move(codec)), shown_(shown) {}
  [[nodiscard]] Opened<OutputFile> create(const std::string& path) override;

 private:
  FileSystem& inner() override { return inner_; }
  FileSystem& inner_;
  const TextCodec codec_;
  const Shown shown_;
};

// The last of list's --utf8 and --sjis given, if either was.
enum class ListingFlag { None, Utf8, ShiftJis };

// How list writes its listing: in the backup's Shift-JIS bytes, in UTF-8 or
// in the locale's encoding, its controls escaped or not.
struct ListingForm {
  enum class Encoding { ShiftJis, Utf8, Locale };
  Encoding encoding;
  bool escaped;  // ConvertingFileSystem::Shown::ForTerminal
};

// The flag decides where one is given; without one, standard output (a pipe
// or a terminal) gets the locale's encoding, as diff's report does, and a
// named file the backup's Shift-JIS bytes, as a backup writes NAME.MON. A
// terminal gets the converted text escaped; --sjis gives the bytes as they
// are, also to a terminal. REQUIRES: `toTerminal` only with
// `toStandardOutput`.
[[nodiscard]] ListingForm listingForm(ListingFlag flag, bool toStandardOutput, bool toTerminal);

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
