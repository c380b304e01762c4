// A fixture for the record handlers and the receive loop: an organizer port
// the test feeds with records in the documentation notation (its failures
// end a real program end), the listing and the capture in memory, the
// screen's marks on a fake console.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text/texts.h"
#include "backup/field_records.h"
#include "backup/listing_file.h"
#include "backup/mode_records.h"
#include "backup/port_feed.h"
#include "backup/receive_context.h"
#include "backup/receive_listener.h"
#include "backup/receive_loop.h"
#include "backup/receive_replier.h"
#include "backup/receive_screen.h"
#include "backup/record_reader.h"
#include "link/link_protocol.h"
#include "support/fakes.h"

namespace velna::testing {

// Notes, at every pendingCount, how many characters had been taken, so that a
// test sees where in the record the flow control was polled; and every hint
// of characters sure to come, with how many had been taken then.
class PollRecordingPort : public FakePort {
 public:
  using FakePort::FakePort;
  int pendingCount() override {
    pollPoints.push_back(taken().size());
    return FakePort::pendingCount();
  }
  void expect(int count) override { hints.emplace_back(taken().size(), count); }
  std::vector<std::size_t> pollPoints;
  std::vector<std::pair<std::size_t, int>> hints;
};

// The wiring and the verbs; a table test makes one per case.
struct RecordBench {
  RecordBench() {
    console.attach(end);
    (void)port.open(SerialConfig::Backup);
    EXPECT_FALSE(listingFile.create("T.MON"));
    EXPECT_FALSE(captureFile.create("T.VEL"));
  }

  // The organizer's characters; they are all waiting at once.
  void send(std::string_view spaced) { port.arrive(record(spaced)); }
  // Sends one record and hands it, after its header, to a handler.
  RecordResult mode(std::string_view spaced) {
    send(spaced);
    return handleModeRecord(nextHeader(), context);
  }
  RecordResult field(std::string_view spaced) {
    send(spaced);
    return handleFieldRecord(nextHeader(), context);
  }
  // The port waits for more, or the script ends: the feed never ends.
  TransferOutcome receive() {
    const ReceiveEnd end = receiveRecords(context);
    EXPECT_EQ(end.kind, ReceiveEnd::Kind::Outcome);
    return end.outcome;
  }

  [[nodiscard]] const std::string& listing() const { return files.content("T.MON"); }
  [[nodiscard]] const std::string& capture() const { return files.content("T.VEL"); }
  [[nodiscard]] const std::string& screen() const { return console.screen(); }
  [[nodiscard]] const std::string& sentToOrganizer() const { return port.sent(); }
  [[nodiscard]] std::size_t taken() const { return port.taken().size(); }
  [[nodiscard]] std::size_t unread() const { return port.waitingCount(); }

  StopRequests stops;
  FakeConsole console;
  ProgramEnd end{console, stops};
  PollRecordingPort port{&end, &stops};
  MemoryFileSystem files;
  BackupState state;
  ListingFile listingFile{files};
  CaptureFile captureFile{files};
  PortFeed feed{port, captureFile};
  RecordReader reader{feed};
  LineReplier replier{port};
  ReceiveScreen marks{console};
  ReceiveListeners listeners{{&listingFile, &marks}};
  ReceiveContext context{reader, replier, listeners, state, stops};

 private:
  RecordHeader nextHeader() {
    while (reader.readChar() != ':') {
    }
    RecordHeader header;
    EXPECT_TRUE(reader.readHeader(header));
    return header;
  }
};

class RecordFixture : public ::testing::Test, protected RecordBench {};

}  // namespace velna::testing

namespace velna {

inline void PrintTo(RecordResult result, std::ostream* out) {
  constexpr const char* kKinds[] = {"Continue", "Outcome", "FeedEnded", "Stopped",
                                    "ListenerFailed", "ReplyFailed"};
  *out << kKinds[static_cast<int>(result.kind())];
  if (result.kind() == RecordResult::Kind::Outcome) {
    *out << " " << static_cast<int>(result.outcome());
  }
}

}  // namespace velna
