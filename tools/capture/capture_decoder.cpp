#include "capture/capture_decoder.h"

#include <optional>

#include "backup/backup_transfer.h"
#include "backup/listing_file.h"
#include "capture/capture_port.h"
#include "capture/output_files.h"
#include "backup/receive_flow_control.h"
#include "backup/record_reader.h"
#include "link/link_protocol.h"
#include "link/wire.h"
#include "base/console/last_line_console.h"

namespace velna::tools {

namespace {

// Passes each event on after handing the tape what the backup read before it.
class TapedListener final : public ReceiveListener {
 public:
  TapedListener(ReceiveListener& listener, CapturePort& port) : listener_(listener), port_(port) {}
  void blockOpened(std::string_view modeCode) override {
    port_.recordTaken();
    listener_.blockOpened(modeCode);
  }
  void fieldStarted(FieldKind kind) override {
    port_.recordTaken();
    listener_.fieldStarted(kind);
  }
  void fieldCharacter(std::string_view high, std::string_view low) override {
    port_.recordTaken();
    listener_.fieldCharacter(high, low);
  }
  void fieldEnded(bool checksumOk) override {
    port_.recordTaken();
    listener_.fieldEnded(checksumOk);
  }
  void itemEnded(bool marked) override {
    port_.recordTaken();
    listener_.itemEnded(marked);
  }

 private:
  ReceiveListener& listener_;
  CapturePort& port_;
};

DecodeEnd decode(InputFile& capture, const std::string& captureName, FileSystem& files,
                 const std::string& listingPath, const StopRequests& stops,
                 DecodeTap* tap) {
  // The receive loop's marks and mode notes go nowhere; a failure's report
  // is passed on.
  LastLineConsole console{std::string{wire::kAcknowledge}};
  ProgramEnd end(console, stops);
  console.attach(end);
  CapturePort port(capture, captureName, end);
  port.recordInto(tap ? &tap->tape : nullptr);
  std::optional<TapedListener> taped;
  if (tap) taped.emplace(tap->listener, port);
  ListingFile listing(files, end);
  BackupState state;
  DecodeEnd result;
  try {
    listing.create(listingPath);
    listing.writeHeaderLine();
    // The feed's characters are the capture itself: the reader copies them
    // nowhere, and nothing is ever held back to pause.
    RecordReader reader(port);
    ReceiveFlowControl flow;
    ReceiveContext context{reader, flow, listing, console, state, end,
                           taped ? &*taped : nullptr};
    result.outcome = receiveRecords(context, port);
    result.kind = DecodeEnd::Kind::Outcome;
    port.recordTaken();
    listing.close();
  } catch (const ProgramExit&) {
    if (port.exhausted() && result.kind != DecodeEnd::Kind::Outcome) {
      result.kind = DecodeEnd::Kind::EndOfCapture;
      result.insideRecord = port.waitedFor() > 1;
    } else {
      result.kind = DecodeEnd::Kind::Failure;
      result.report = console.lastLine();
    }
  }
  result.charactersRead = port.consumed();
  if (tap) tap->unread = std::string(port.unread());
  return result;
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
