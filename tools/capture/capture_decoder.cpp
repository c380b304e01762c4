#include "capture/capture_decoder.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "base/console/last_line_console.h"
#include "base/lifetime/fatal_error.h"
#include "base/lifetime/program_end.h"
#include "base/text/texts.h"
#include "backup/listing_file.h"
#include "backup/receive_flow_control.h"
#include "backup/receive_loop.h"
#include "backup/record_reader.h"
#include "capture/capture_feed.h"
#include "capture/output_files.h"
#include "link/wire.h"

namespace velna::tools {

namespace {

// Passes each event on after handing the tape what the backup read before it.
class TapedListener final : public ReceiveListener {
 public:
  TapedListener(ReceiveListener& listener, CaptureFeed& feed) : listener_(listener), feed_(feed) {}
  void blockOpened(std::string_view modeCode) override {
    feed_.recordTaken();
    listener_.blockOpened(modeCode);
  }
  void fieldStarted(FieldKind kind) override {
    feed_.recordTaken();
    listener_.fieldStarted(kind);
  }
  void fieldCharacter(std::string_view high, std::string_view low) override {
    feed_.recordTaken();
    listener_.fieldCharacter(high, low);
  }
  void fieldEnded(bool checksumOk) override {
    feed_.recordTaken();
    listener_.fieldEnded(checksumOk);
  }
  void itemEnded(bool marked) override {
    feed_.recordTaken();
    listener_.itemEnded(marked);
  }

 private:
  ReceiveListener& listener_;
  CaptureFeed& feed_;
};

// The listing's file as a decoding writes it: a failure is kept for the
// decoding to report instead of ending anything, the file is closed there
// (what was written before stays), and what follows goes nowhere.
class KeptFailureFile final : public OutputFile {
 public:
  KeptFailureFile(std::unique_ptr<OutputFile> file, std::optional<FileFailure>& failure)
      : file_(std::move(file)), failure_(failure) {}

  std::optional<FileFailure> append(std::string_view bytes) override {
    if (file_) keep(file_->append(bytes));
    return std::nullopt;
  }
  std::optional<FileFailure> sync() override {
    if (file_) keep(file_->sync());
    return std::nullopt;
  }
  std::optional<FileFailure> flush() override {
    if (file_) keep(file_->flush());
    return std::nullopt;
  }
  std::optional<FileFailure> close() override {
    if (!file_) return std::nullopt;
    std::optional<FileFailure> closed = file_->close();
    file_.reset();
    if (closed) failure_ = std::move(closed);
    return std::nullopt;
  }
  [[nodiscard]] std::size_t gatherSize() const override { return file_ ? file_->gatherSize() : 0; }

 private:
  void keep(std::optional<FileFailure> failure) {
    if (!failure) return;
    failure_ = std::move(failure);
    (void)file_->close();  // its own failure would only repeat the first
    file_.reset();
  }

  std::unique_ptr<OutputFile> file_;
  std::optional<FileFailure>& failure_;
};

// The report of a failure of a file of the decoding: DOING PATH: reason.
std::string failureReport(const FileFailure& failure, std::string_view doing,
                          const std::string& path) {
  return reportLine(failure.kind, std::string(doing) + " " + path + ": " + failure.reason);
}

DecodeEnd decode(InputFile& capture, const std::string& captureName, FileSystem& files,
                 const std::string& listingPath, const StopRequests& stops,
                 DecodeTap* tap) {
  // The receive loop's marks and mode notes go nowhere.
  LastLineConsole console{std::string{wire::kAcknowledge}};
  // Nothing reaches this program end: the decoding's failures and `stops`
  // end its feed before a read of the capture, so that they come back as
  // its result, and its own check points see no request.
  static const StopRequests unrequested;
  ProgramEnd end(console, unrequested);
  console.attach(end);
  std::optional<FileFailure> listingFailure;
  CaptureFeed feed(capture, [&] {
    return listingFailure.has_value() || stops.pending() != StopRequest::None;
  });
  feed.recordInto(tap ? &tap->tape : nullptr);
  DecodeEnd result;
  const auto finish = [&](DecodeEnd::Kind kind, std::string report = {}) {
    result.kind = kind;
    result.report = std::move(report);
    result.charactersRead = feed.consumed();
    if (tap) tap->unread = std::string(feed.unread());
    return result;
  };
  const auto failed = [&](std::string report) {
    return finish(DecodeEnd::Kind::Failure, std::move(report));
  };

  Opened<OutputFile> created = files.create(listingPath);
  if (created.failure) return failed(failureReport(*created.failure, "creating", listingPath));
  ListingFile listing(files, end);
  listing.file().adopt(std::make_unique<KeptFailureFile>(std::move(created.file), listingFailure),
                       listingPath);
  listing.writeHeaderLine();
  std::optional<TapedListener> taped;
  if (tap) taped.emplace(tap->listener, feed);
  // The feed's characters are the capture itself: the reader copies them
  // nowhere, and nothing is ever held back to pause.
  RecordReader reader(feed);
  ReceiveFlowControl flow;
  BackupState state;
  ReceiveContext context{reader, flow, listing, console, state, end, taped ? &*taped : nullptr};
  const ReceiveEnd received = receiveRecords(context);
  if (received.outcome) feed.recordTaken();
  const std::optional<FileFailure> writing = listingFailure;
  listing.close();
  // A listing that failed is the result, whatever else ended the decoding:
  // it is the one failure a caller must never miss.
  if (writing) return failed(failureReport(*writing, "writing", listingPath));
  if (listingFailure) return failed(failureReport(*listingFailure, "closing", listingPath));

  // A stop that came while the last buffer was decoded ends the decoding too.
  const bool stopped = received.outcome ? stops.pending() != StopRequest::None
                                        : feed.ending()->kind == FeedEnding::Kind::Stopped;
  if (received.outcome && !stopped) {
    result.outcome = *received.outcome;
    return finish(DecodeEnd::Kind::Outcome);
  }
  if (!received.outcome && feed.ending()->kind == FeedEnding::Kind::EndOfCapture) {
    result.insideRecord = received.insideRecord;
    return finish(DecodeEnd::Kind::EndOfCapture);
  }
  if (!stopped) return failed(failureReport(*feed.ending()->failure, "reading", captureName));
  // A break is honoured: the caller goes on as after any other failure.
  const bool isBreak = stops.pending() == StopRequest::Break;
  stops.acknowledgeBreak();
  return failed(isBreak ? std::string(texts::kBreak) : std::string());
}

}  // namespace

DecodeEnd decodeCapture(InputFile& capture, const std::string& captureName,
                        FileSystem& files, const std::string& listingPath,
                        const StopRequests& stops) {
  return decode(capture, captureName, files, listingPath, stops, nullptr);
}

DecodeEnd decodeCapture(InputFile& capture, const std::string& captureName, DecodeTap& tap,
                        const StopRequests& stops) {
  NullFileSystem nowhere;
  return decode(capture, captureName, nowhere, captureName, stops, &tap);
}

}  // namespace velna::tools
