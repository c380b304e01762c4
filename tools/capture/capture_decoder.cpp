#include "capture/capture_decoder.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/lifetime/fatal_error.h"
#include "base/text/texts.h"
#include "backup/listing_file.h"
#include "backup/receive_loop.h"
#include "backup/receive_replier.h"
#include "backup/record_reader.h"
#include "capture/capture_feed.h"

namespace velna::tools {

namespace {

// Passes each event on after handing the tape what the backup read before it.
class TapedListener final : public ReceiveListener {
 public:
  TapedListener(ReceiveListener& listener, CaptureFeed& feed) : listener_(listener), feed_(feed) {}
  void blockOpened(const BlockStart& block) override {
    feed_.recordTaken();
    listener_.blockOpened(block);
  }
  void fieldStarted(FieldKind kind, bool listed) override {
    feed_.recordTaken();
    listener_.fieldStarted(kind, listed);
  }
  void fieldCharacter(std::string_view high, std::string_view low) override {
    feed_.recordTaken();
    listener_.fieldCharacter(high, low);
  }
  void fieldCharacters(const FieldRun& run) override {
    feed_.recordTaken();
    listener_.fieldCharacters(run);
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

// The receive loop over `feed` as if its bytes arrived on the port after the
// start handshake, with a fresh BackupState; no one is answered.
ReceiveEnd receive(CaptureFeed& feed, ReceiveListener& listener, const StopRequests& stops) {
  RecordReader reader(feed);
  SilentReplier replier;
  BackupState state;
  ReceiveContext context{reader, replier, listener, state, stops};
  return receiveRecords(context);
}

DecodeEnd failed(const FileIoFailure& failure) {
  DecodeEnd end;
  end.report = reportLine(failure.failure.kind, failure.location());
  return end;
}

// A stored capture's feed fails only as a file does; a line's failure is
// told as the port words it.
DecodeEnd failed(const ReceiveFailure& failure) {
  if (const FileIoFailure* file = std::get_if<FileIoFailure>(&failure)) return failed(*file);
  const PortFailure& line = std::get<PortFailure>(failure);
  DecodeEnd end;
  end.report = reportLine(line.error, line.text);
  return end;
}

// The decoding's result for how the loop ended, when no listing failed.
DecodeEnd resultOf(const ReceiveEnd& received, const StopRequests& stops) {
  DecodeEnd end;
  switch (received.kind) {
    case ReceiveEnd::Kind::Outcome:
      // A stop that came while the last buffer was decoded ends it too.
      if (stops.pending() != StopRequest::None) break;
      end.kind = DecodeEnd::Kind::Outcome;
      end.outcome = received.outcome;
      return end;
    case ReceiveEnd::Kind::FeedEnded:
      end.kind = DecodeEnd::Kind::EndOfCapture;
      end.insideRecord = received.insideRecord;
      return end;
    case ReceiveEnd::Kind::Failed:
      return failed(*received.failure);
    case ReceiveEnd::Kind::Stopped:
      break;
  }
  // A break is honoured: the caller goes on as after any other failure.
  const bool isBreak = stops.pending() == StopRequest::Break;
  stops.acknowledgeBreak();
  end.report = isBreak ? std::string(texts::kBreak) : std::string();
  return end;
}

DecodeEnd withCharactersRead(DecodeEnd end, const CaptureFeed& feed) {
  end.charactersRead = feed.consumed();
  return end;
}

}  // namespace

DecodeEnd decodeCapture(InputFile& capture, const std::string& captureName,
                        FileSystem& files, const std::string& listingPath,
                        const StopRequests& stops) {
  CaptureFeed feed(capture, captureName);
  ListingFile listing(files);
  if (std::optional<FileIoFailure> refused = listing.create(listingPath)) {
    return withCharactersRead(failed(*refused), feed);
  }
  listing.writeHeaderLine();
  ReceiveEnd received;
  if (!listing.failure()) received = receive(feed, listing, stops);
  listing.close();
  // A listing that failed is the result, whatever else ended the decoding:
  // it is the one failure a caller must never miss.
  if (listing.failure()) return withCharactersRead(failed(*listing.failure()), feed);
  return withCharactersRead(resultOf(received, stops), feed);
}

DecodeEnd decodeCapture(InputFile& capture, const std::string& captureName, DecodeTap& tap,
                        const StopRequests& stops) {
  CaptureFeed feed(capture, captureName);
  feed.recordInto(&tap.tape);
  TapedListener taped(tap.listener, feed);
  const ReceiveEnd received = receive(feed, taped, stops);
  if (received.kind == ReceiveEnd::Kind::Outcome) feed.recordTaken();
  tap.unread = std::string(feed.unread());
  return withCharactersRead(resultOf(received, stops), feed);
}

}  // namespace velna::tools
