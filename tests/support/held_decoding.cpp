#include "support/held_decoding.h"

#include "backup/listing_file.h"
#include "backup/receive_context.h"
#include "backup/receive_flow_control.h"
#include "backup/record_reader.h"
#include "link/link_protocol.h"
#include "support/chunked_feed.h"
#include "support/fakes.h"

namespace velna::testing {

HeldDecoding decodeHeld(const std::string& stream, std::size_t chunk, std::size_t gather,
                        StopRequests& stops) {
  FakeConsole console;
  ProgramEnd end{console, stops};
  console.attach(end);
  FakePort port{&end};
  port.open(SerialConfig::Backup);
  MemoryFileSystem files;
  files.allowGathering("H.MON", gather);
  ListingFile listing{files, end};
  listing.create("H.MON");
  BackupState state;
  ChunkedFeed feed(stream, chunk);
  RecordReader reader(feed);
  ReceiveFlowControl flow;
  ReceiveContext context{reader, flow, listing, console, state, end};
  HeldDecoding decoded;
  try {
    for (;;) decoded.outcomes.push_back(receiveRecords(context, port));
  } catch (const ScriptExhausted&) {
  } catch (const ProgramExit&) {
    decoded.ended = true;
  }
  listing.close();  // writes out what it gathered
  decoded.listing = files.content("H.MON");
  decoded.screen = console.screen();
  decoded.taken = feed.taken();
  return decoded;
}

}  // namespace velna::testing
