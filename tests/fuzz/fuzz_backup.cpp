// Arbitrary organizer bytes through the backup's receive loop: every record
// type, bad tokens, huge or negative counts, a stream that stops anywhere.
// The loop runs again after each outcome, with the same program state, until
// the input is used up. Checks that every character read is captured and that
// the listing holds no line end other than CR LF.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "backup/backup_transfer.h"
#include "backup/listing_file.h"
#include "backup/receive_context.h"
#include "link/link_protocol.h"
#include "support/fakes.h"

namespace {

bool onlyCrLfLineEnds(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velna;
  static StopRequests stops;  // one wake-up pipe for the whole run
  testing::FakeConsole console;
  ProgramEnd end(console, stops);
  console.attach(end);
  testing::FakePort port(&end);
  testing::MemoryFileSystem files;
  port.open(SerialConfig::Backup);
  port.arrive(std::string_view(reinterpret_cast<const char*>(data), size));

  BackupState state;
  ListingFile listing(files, end);
  CaptureFile capture(files, end);
  listing.create("F.MON");
  capture.create("F.VEL");
  RecordReader reader(port, capture);
  ReceiveFlowControl flow(port);
  ReceiveContext context{reader, flow, listing, console, state, end};
  try {
    for (;;) (void)receiveRecords(context, port);
  } catch (const testing::ScriptExhausted&) {
    // The organizer has nothing more to send.
  } catch (const ProgramExit&) {
  }
  if (files.content("F.VEL") != port.taken()) __builtin_trap();
  if (!onlyCrLfLineEnds(files.content("F.MON"))) __builtin_trap();
  return 0;
}
