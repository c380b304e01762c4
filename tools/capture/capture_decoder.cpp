#include "capture/capture_decoder.h"

#include "backup/backup_transfer.h"
#include "backup/listing_file.h"
#include "capture/capture_port.h"
#include "capture/discarding_console.h"
#include "capture/output_files.h"
#include "link/link_protocol.h"

namespace velna::tools {

DecodeEnd decodeCapture(InputFile& capture, const std::string& captureName,
                        FileSystem& files, const std::string& listingPath,
                        const StopRequests& stops) {
  DiscardingConsole console;
  ProgramEnd end(console, stops);
  console.attach(end);
  CapturePort port(capture, captureName, end);
  // The reader's copy of every character would only repeat the capture.
  NullFileSystem nowhere;
  CaptureFile copy(nowhere, end);
  ListingFile listing(files, end);
  BackupState state;
  DecodeEnd result;
  try {
    listing.create(listingPath);
    copy.create(captureName);
    listing.writeHeaderLine();
    RecordReader reader(port, copy);
    ReceiveFlowControl flow(port);
    ReceiveContext context{reader, flow, listing, console, state, end};
    result.outcome = receiveRecords(context, port);
    result.kind = DecodeEnd::Kind::Outcome;
    listing.close();
    copy.close();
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
  return result;
}

}  // namespace velna::tools
