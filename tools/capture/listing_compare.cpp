/*
 * Decodes the capture into an output that stores nothing and compares each run of bytes with the
 * listing read from disk. compareListing owns the ListingComparison, which the file system and the
 * output it creates change through references. The result leaves Same at most once in the output,
 * and what is appended after that is ignored. append finds a differing byte or a file that ends
 * too early, close a file that goes on too long.
 */
#include "capture/listing_compare.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "capture/capture_decoder.h"
#include "capture/output_files.h"
#include "common/tool_files.h"

namespace velna::tools {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// An output file that compares what is appended with the bytes of `expected`.
class ComparingOutput final : public OutputFile {
 public:
  ComparingOutput(std::unique_ptr<InputFile> expected, ListingComparison& comparison)
      : expected_(std::move(expected)), comparison_(comparison), buffer_(kChunk) {}

  // Reports success even after a difference; the outcome travels only through comparison_.
  std::optional<FileFailure> append(std::string_view bytes) override {
    while (!bytes.empty() && comparison_.result == ListingComparison::Result::Same) {
      if (at_ == held_ && !refill()) {
        differ();  // the file ends where the listing goes on
        return std::nullopt;
      }
      // The runs appended and the buffer need not line up: with 100 bytes coming and 30 held, 30
      // are compared, then the buffer is refilled for the other 70.
      const std::size_t count = std::min(bytes.size(), held_ - at_);
      const auto mismatch = std::mismatch(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count),
                                          buffer_.begin() + static_cast<std::ptrdiff_t>(at_));
      const std::size_t same = static_cast<std::size_t>(mismatch.first - bytes.begin());
      // Counts on across refills, so the offset is one from the start of the listing: 65536 equal
      // bytes and then 10 more before a mismatch give 65546.
      compared_ += same;
      if (same < count) {
        differ();
        return std::nullopt;
      }
      at_ += count;
      bytes.remove_prefix(count);
    }
    return std::nullopt;
  }
  std::optional<FileFailure> sync() override { return std::nullopt; }
  // The listing ends here: so must the file.
  std::optional<FileFailure> close() override {
    // Bytes still held settle it without a read; otherwise only another read shows whether the
    // file goes on. If that read fails, refill() has set Unreadable and the result stays so.
    if (comparison_.result == ListingComparison::Result::Same && (at_ < held_ || refill())) differ();
    return std::nullopt;
  }

 private:
  // False at the end of the file or on a failure.
  bool refill() {
    const InputFile::ReadResult got = expected_->read(buffer_.data(), buffer_.size());
    if (got.failure) {
      comparison_.result = ListingComparison::Result::Unreadable;
      comparison_.failure = "reading the listing: " + got.failure->reason;
      return false;
    }
    at_ = 0;
    held_ = got.count;
    return got.count > 0;
  }
  void differ() {
    // append also comes here when refill() failed, and the Unreadable set there must not become
    // Differs.
    if (comparison_.result != ListingComparison::Result::Same) return;
    comparison_.result = ListingComparison::Result::Differs;
    comparison_.offset = compared_;
  }

  const std::unique_ptr<InputFile> expected_;
  ListingComparison& comparison_;
  std::vector<char> buffer_;
  // The bytes of buffer_ from at_ up to held_ are read but not yet compared; when the two are
  // equal, as at the start, the next byte needs a refill.
  std::size_t at_ = 0;
  std::size_t held_ = 0;
  std::uint64_t compared_ = 0;
};

// Creates only the comparing file; everything else it is asked is a failure.
class ComparingFileSystem final : public NowhereFileSystem {
 public:
  ComparingFileSystem(FileSystem& files, std::string listingPath, ListingComparison& comparison)
      : files_(files), listingPath_(std::move(listingPath)), comparison_(comparison) {}
  // Whatever path is asked for, the listing is opened for reading from its start. A failure to
  // open it is handed back as a failure to create and leaves comparison_ untouched.
  Opened<OutputFile> create(const std::string&) override {
    Opened<InputFile> expected = files_.openForReading(listingPath_);
    if (!expected.file) return {nullptr, expected.failure};
    return {std::make_unique<ComparingOutput>(std::move(expected.file), comparison_), std::nullopt};
  }
  Opened<InputFile> openForReading(const std::string&) override {
    return {nullptr, FileFailure{FatalError::PathFileAccessError, "nothing to read here"}};
  }

 private:
  FileSystem& files_;
  const std::string listingPath_;
  ListingComparison& comparison_;
};

}  // namespace

ListingComparison compareListing(FileSystem& files, const std::string& capturePath,
                                 const std::string& listingPath, const StopRequests& stops) {
  ListingComparison comparison;
  Opened<InputFile> capture = files.openForReading(capturePath);
  if (!capture.file) {
    return {ListingComparison::Result::Unreadable, 0, "opening the capture: " + capture.failure->reason};
  }
  ComparingFileSystem comparing(files, listingPath, comparison);
  const DecodeEnd end = decodeCapture(*capture.file, capturePath, comparing, listingPath, stops);
  // A listing that could not be opened leaves the result at Same, so the decoder's end has to be
  // looked at as well. A result the output has already set is kept.
  if (end.kind == DecodeEnd::Kind::Failure && comparison.result == ListingComparison::Result::Same) {
    return {ListingComparison::Result::Unreadable, 0,
            end.report.empty() ? std::string("stopped") : reportLocation(end.report)};
  }
  return comparison;
}

std::optional<std::string> listingBeside(const std::string& capturePath) {
  const CaptureNames names = backupFileNames(capturePath, NameRule::Given);
  // When the rule names the capture otherwise than the path given, its listing belongs to that
  // other name and not to this capture.
  if (names.capture != capturePath) return std::nullopt;
  return names.listing;
}

}  // namespace velna::tools
