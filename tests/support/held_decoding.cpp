/*
 * Wires the real receive loop to a chunked feed, an in-memory listing and a fake console, and
 * gathers what each of them ended up with.
 */
#include "support/held_decoding.h"

#include "backup/listing_file.h"
#include "backup/receive_context.h"
#include "backup/receive_listener.h"
#include "backup/receive_loop.h"
#include "backup/receive_replier.h"
#include "backup/receive_screen.h"
#include "backup/record_reader.h"
#include "link/link_protocol.h"
#include "support/chunked_feed.h"
#include "support/fakes.h"

namespace velna::testing {

HeldDecoding decodeHeld(const std::string& stream, std::size_t chunk, std::size_t gather,
                        StopRequests& stops) {
  FakeConsole console;
  MemoryFileSystem files;
  // Set before the listing is created, since the file system reads the gather size at that moment.
  files.allowGathering("H.MON", gather);
  ListingFile listing{files};
  (void)listing.create("H.MON");  // a file in memory is always made
  ReceiveScreen screen{console};
  ReceiveListeners listeners({&listing, &screen});
  BackupState state;
  ChunkedFeed feed(stream, chunk);
  RecordReader reader(feed);
  SilentReplier replier;
  ReceiveContext context{reader, replier, listeners, state, stops};
  HeldDecoding decoded;
  // Until the stream ends, or a stop or a failure ends the loop.
  for (;;) {
    // Picks up where the last outcome left off, as reader, state and listeners live outside the
    // loop.
    const ReceiveEnd end = receiveRecords(context);
    if (end.kind != ReceiveEnd::Kind::Outcome) {
      decoded.ended = end.kind != ReceiveEnd::Kind::FeedEnded;
      break;
    }
    decoded.outcomes.push_back(end.outcome);
  }
  // Has to come before the content is read, or bytes still being gathered would be lacking from
  // `decoded.listing`.
  listing.close();  // writes out what it gathered
  decoded.listing = files.content("H.MON");
  decoded.screen = console.screen();
  decoded.taken = feed.taken();
  return decoded;
}

}  // namespace velna::testing
