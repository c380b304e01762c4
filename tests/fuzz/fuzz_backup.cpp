// Arbitrary organizer bytes through the backup's receive loop: every record
// type, bad tokens, huge or negative counts, a stream that stops anywhere.
// The loop runs again after each outcome, with the same program state, until
// the input is used up. Checks that every character read is captured, that
// the listing holds no line end other than CR LF, and that the same bytes
// decoded from held characters (as a stored capture is, in runs of a length
// the input chooses, and all at once) give the same listing and outcomes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backup/listing_file.h"
#include "backup/port_feed.h"
#include "backup/receive_context.h"
#include "backup/receive_listener.h"
#include "backup/receive_loop.h"
#include "backup/receive_replier.h"
#include "backup/receive_screen.h"
#include "backup/record_reader.h"
#include "link/link_protocol.h"
#include "support/fakes.h"
#include "support/held_decoding.h"

namespace {

bool onlyCrLfLineEnds(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

struct Decoded {
  std::vector<velna::TransferOutcome> outcomes;
  std::string listing;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velna;
  static StopRequests stops;  // one wake-up pipe for the whole run
  testing::FakeConsole console;
  ProgramEnd end(console, stops);
  console.attach(end);
  testing::FakePort port(&end, &stops);
  testing::MemoryFileSystem files;
  (void)port.open(SerialConfig::Backup);
  port.arrive(std::string_view(reinterpret_cast<const char*>(data), size));

  BackupState state;
  ListingFile listing(files);
  CaptureFile capture(files);
  if (listing.create("F.MON") || capture.create("F.VEL")) __builtin_trap();
  PortFeed feed(port, capture);
  RecordReader reader(feed);
  LineReplier replier(port);
  ReceiveScreen marks(console);
  ReceiveListeners listeners({&listing, &marks});
  ReceiveContext context{reader, replier, listeners, state, stops};
  Decoded live;
  try {
    // The port waits for more, or its script ends: the feed never ends.
    for (;;) {
      const ReceiveEnd ended = receiveRecords(context);
      if (ended.kind != ReceiveEnd::Kind::Outcome) __builtin_trap();
      live.outcomes.push_back(ended.outcome);
    }
  } catch (const testing::ScriptExhausted&) {
    // The organizer has nothing more to send.
  } catch (const ProgramExit&) {
  }
  live.listing = files.content("F.MON");
  if (files.content("F.VEL") != port.taken()) __builtin_trap();
  if (!onlyCrLfLineEnds(live.listing)) __builtin_trap();

  // In runs of a length the input chooses into a listing that gathers a
  // length it chooses too (0: none), and all at once into one that holds
  // every field's text.
  const std::string stream(reinterpret_cast<const char*>(data), size);
  const struct {
    std::size_t chunk;
    std::size_t gather;
  } heldRuns[] = {{size == 0 ? 1 : std::size_t{1} + data[0] % 64, size < 2 ? 0 : data[1] % 128u * 8},
                  {size + 1, 64 * 1024}};
  for (const auto& run : heldRuns) {
    const testing::HeldDecoding held = testing::decodeHeld(stream, run.chunk, run.gather, stops);
    if (held.outcomes != live.outcomes || held.listing != live.listing) __builtin_trap();
  }
  return 0;
}
