#include "capture/output_files.h"

#include <utility>

#include "base/text/shift_jis.h"
#include "base/text/shown_text.h"

namespace velna::tools {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

// `text` in an encoding whose other bytes print (no byte of a multibyte
// character is an ASCII control) with every ASCII control byte but those of
// `kept` escaped as velna::escapedControls writes it.
std::string escapedControlBytes(std::string_view text, std::string_view kept) {
  std::string out;
  out.reserve(text.size());
  for (;;) {
    const std::size_t stop = text.find_first_of(kept);
    out += velna::escapedControls(text.substr(0, stop));
    if (stop == std::string_view::npos) return out;
    out += text[stop];
    text.remove_prefix(stop + 1);
  }
}

// Collects the Shift-JIS bytes and converts them a buffer at a time (the
// listing arrives a character at a time), never splitting a character.
class ConvertingOutputFile final : public OutputFile {
 public:
  ConvertingOutputFile(std::unique_ptr<OutputFile> inner, TextCodec codec,
                       ConvertingFileSystem::Shown shown)
      : inner_(std::move(inner)), codec_(std::move(codec)), shown_(shown) {}

  std::optional<FileFailure> append(std::string_view bytes) override {
    pending_.append(bytes);
    if (pending_.size() < kBufferSize) return std::nullopt;
    std::size_t end = 0;
    while (end < pending_.size()) {
      const bool lead = sjis::isLeadByte(static_cast<unsigned char>(pending_[end]));
      if (lead && end + 1 == pending_.size()) break;
      end += lead ? 2 : 1;
    }
    const std::string whole = pending_.substr(0, end);
    pending_.erase(0, end);
    return inner_->append(converted(whole));
  }
  std::optional<FileFailure> sync() override {
    if (!pending_.empty()) {
      if (auto failure = inner_->append(converted(std::exchange(pending_, {})))) {
        return failure;
      }
    }
    return inner_->sync();
  }
  std::optional<FileFailure> close() override {
    if (!pending_.empty()) {
      if (auto failure = inner_->append(converted(std::exchange(pending_, {})))) {
        (void)inner_->close();
        return failure;
      }
    }
    return inner_->close();
  }
  std::size_t gatherSize() const override { return kBufferSize; }

 private:
  // Whole characters of the listing as they go out. The escapes work a
  // character at a time, so escaping each piece is escaping the whole.
  std::string converted(std::string_view shiftJis) const {
    std::string text = codec_.toOutside(shiftJis);
    if (shown_ == ConvertingFileSystem::Shown::AsConverted) return text;
    return codec_.utf8Outside() ? escapedControls(text, "\r\n")
                                : escapedControlBytes(text, "\r\n");
  }

  const std::unique_ptr<OutputFile> inner_;
  const TextCodec codec_;
  const ConvertingFileSystem::Shown shown_;
  std::string pending_;
};

}  // namespace

std::string reportLocation(std::string_view report) {
  const std::size_t open = report.find(" (");
  if (open == std::string_view::npos || !report.ends_with(")")) return {};
  std::string location(report.substr(open + 2, report.size() - open - 3));
  for (const std::string_view doing : {"reading", "writing", "creating", "closing"}) {
    const std::string unnamed = std::string(doing) + " " + kStandardOutput + ": ";
    if (location.starts_with(unnamed)) {
      const std::string stream = doing == "reading" ? "standard input" : "standard output";
      location = std::string(doing) + " " + stream + ": " + location.substr(unnamed.size());
    }
  }
  return shownText(location, 2 * kShownPathCharacters);
}

std::string escapedControls(std::string_view text, std::string_view kept) {
  // shownText has the one set of rules for what a terminal would act on;
  // the backslash and the kept bytes are cut out around it. None of them is
  // ever a byte inside a valid UTF-8 character, so no cut splits one.
  std::string stops = "\\";
  stops += kept;
  std::string out;
  out.reserve(text.size());
  for (;;) {
    const std::size_t stop = text.find_first_of(stops);
    out += shownText(text.substr(0, stop), std::string_view::npos);
    if (stop == std::string_view::npos) return out;
    out += text[stop];
    text.remove_prefix(stop + 1);
  }
}

Opened<OutputFile> ConvertingFileSystem::create(const std::string& path) {
  Opened<OutputFile> opened = inner_.create(path);
  if (opened.failure) return opened;
  return {std::make_unique<ConvertingOutputFile>(std::move(opened.file), codec_, shown_),
          std::nullopt};
}

ListingForm listingForm(ListingFlag flag, bool toStandardOutput, bool toTerminal) {
  switch (flag) {
    case ListingFlag::ShiftJis: return {ListingForm::Encoding::ShiftJis, false};
    case ListingFlag::Utf8: return {ListingForm::Encoding::Utf8, toTerminal};
    case ListingFlag::None: break;
  }
  if (!toStandardOutput) return {ListingForm::Encoding::ShiftJis, false};
  return {ListingForm::Encoding::Locale, toTerminal};
}

}  // namespace velna::tools
