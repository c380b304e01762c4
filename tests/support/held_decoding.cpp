/*
 * Wires a feed, the fakes and a real program end into the receive loop, runs it until the stream
 * or the program ends, and then collects the results, keeping outcomes noted before a fatal
 * failure.
 */
#include "support/held_decoding.h"

#include <optional>

#include "backup/listing_file.h"
#include "backup/receive_context.h"
#include "backup/receive_flow_control.h"
#include "backup/receive_loop.h"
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
  MemoryFileSystem files;
  // Must come before the listing is created, because create looks the size up once.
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
    // Until the stream ends.
    while (const std::optional<TransferOutcome> outcome = receiveRecords(context).outcome) {
      decoded.outcomes.push_back(*outcome);
    }
  } catch (const ProgramExit&) {
    decoded.ended = true;
  }
  // Needed before the content is read, or the bytes still gathered would be absent from the
  // result.
  listing.close();  // writes out what it gathered
  decoded.listing = files.content("H.MON");
  decoded.screen = console.screen();
  decoded.taken = feed.taken();
  return decoded;
}

}  // namespace velna::testing
