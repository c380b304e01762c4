// `list` against the live backup: the same stream through BackupTransfer over
// the fake port and through decodeCapture over the capture it stored must
// give the same listing and stop at the same character.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/text_codec.h"
#include "base/text/texts.h"
#include "backup/backup_transfer.h"
#include "capture/capture_decoder.h"
#include "capture/output_files.h"
#include "link/link_protocol.h"
#include "support/fakes.h"

namespace velna::testing {
namespace {

using tools::DecodeEnd;

// What one live run leaves behind, copied out of the harness so that the comparison needs nothing
// of it any more. `capture` is fed to the offline decoder next, and `screen` is searched for the
// outcome's message.
struct Live {
  std::string listing;
  std::string capture;
  std::string screen;
  bool waiting = false;  // the stream ran out where the backup waits
};

struct Stored {
  std::string listing;
  DecodeEnd end;
};

// Records in the documentation notation, each followed by CR LF as the
// organizer's line output has them.
std::string stream(std::initializer_list<std::string_view> records) {
  std::string bytes;
  for (std::string_view r : records) bytes += record(r) + "\r\n";
  return bytes;
}

// Runs a whole backup against scripted input. The port's bytes, the typed name and the key are
// queued before the transfer runs, as nothing is supplied while it runs. When the script is used
// up and the transfer still waits for more, ScriptExhausted comes out of the run; that is how a
// stream without an ending shows itself here.
Live liveBackup(const std::string& organizerSends) {
  Harness h;
  BackupState state;
  h.port.arriveOnWait("\x11\x13");  // the two start characters, never looked at
  h.port.arriveOnWait(organizerSends);
  h.console.typeLine("TEL");
  h.console.pressKey("N");
  BackupTransfer transfer(h.console, h.port, h.files, h.end, state);
  Live live;
  try {
    (void)h.runUntilExit([&] { transfer.run(); });
  } catch (const ScriptExhausted&) {
    live.waiting = true;
  }
  // A transfer still waiting has its files under their .part names.
  const std::string suffix = live.waiting ? ".part" : "";
  live.listing = h.files.content("TEL.MON" + suffix);
  live.capture = h.files.content("TEL.VEL" + suffix);
  live.screen = h.console.screen();
  return live;
}

// Decodes `capture` from a file in memory and lists it to OUT.MON. With `listingFiles` the listing
// goes to that file system instead, which is how the tests put in one that fails or converts; such
// a caller reads OUT.MON from there itself and finds `listing` empty. The input still comes from
// the local files, so a limit set on the caller's does not touch the reading.
Stored storedList(const std::string& capture, FileSystem* listingFiles = nullptr) {
  MemoryFileSystem files;
  files.put("TEL.VEL", capture);
  Opened<InputFile> input = files.openForReading("TEL.VEL");
  StopRequests stops;
  Stored stored;
  stored.end = tools::decodeCapture(*input.file, "TEL.VEL",
                                    listingFiles ? *listingFiles : files, "OUT.MON", stops);
  if (listingFiles == nullptr) stored.listing = files.content("OUT.MON");
  return stored;
}

struct StreamCase {
  std::string_view name;
  std::string bytes;
};

// A stream that needs several reads. An item takes 21 + 19 + 19 + 13 = 72 bytes with its line
// ends, so 3000 items with the opening and closing records come to 216,028 bytes, more than three
// times 64 KiB. As 65,536 is no multiple of 72, the ends of such reads fall at different places of
// an item.
std::string manyItems(int items) {
  std::string bytes = stream({": 01 00 00 02 00 FD"});
  for (int i = 0; i < items; ++i) {
    bytes += stream({": 04 00 00 00 45 45 3C 6A CC", ": 03 80 00 00 61 62 63 57",
                     ": 03 C0 00 00 41 42 43 77", i % 3 == 0 ? ": 00 80 00 01 7F" : ": 00 00 00 01 FF"});
  }
  return bytes + stream({": 00 00 00 FF 01"});
}

// Finds the example capture from the place of this source file. When it cannot be opened the
// result is empty and the case is left out, so the test still runs without the examples. A
// relative __FILE__ is resolved against the working directory, which then decides whether the file
// is found.
std::optional<std::string> sampleCapture() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "../../examples/sample.VEL";
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<StreamCase> streamCases() {
  // In a sound record the last byte brings the sum of the values to a multiple of 100 hex. For 03
  // C0 00 00 41 42 43 the sum is 189, of which 89 counts, and 100 - 89 = 77; the checksum cases
  // are one off, as 78 for 77. A new record needs its own sum worked out, or it tests a checksum
  // error instead of what its name says.
  std::vector<StreamCase> cases = {
      {"typical backup", stream({": 01 00 00 02 00 FD", ": 04 00 00 00 45 45 3C 6A CC",
                                 ": 00 00 00 01 FF", ": 00 00 00 FF 01"})},
      {"listing worked example",
       stream({": 01 00 00 02 00 FD", ": 03 C0 00 00 41 42 43 77", ": 03 80 00 00 61 62 63 57",
               ": 00 80 00 01 7F", ": 01 00 00 02 30 CD", ": 03 C0 00 00 41 42 43 77",
               ": 00 00 00 01 FF", ": 00 00 00 FF 01"})},
      {"calendar ends it", stream({": 01 00 00 02 40 BD", ": 01 C0 00 00 41 FE", ": 00 00 00 01 FF",
                                   ": 01 00 00 02 80 7D", ": 01 C0 00 00 42 FD"})},
      {"transfer error", stream({": 01 00 00 02 10 ED"}) + "\"" + stream({": 00 00 00 FF 01"})},
      {"organizer stop", stream({": 01 00 00 02 10 ED", ": 00 00 00 01 FF"}) + "!"},
      {"mode error", stream({": 01 00 00 02 60 9D", ": 00 00 00 FF 01"})},
      {"checksum error in an item end", stream({": 00 00 00 01 FE", ": 00 00 00 FF 01"})},
      {"checksum error in a field keeps its line",
       stream({": 01 00 00 02 00 FD", ": 03 C0 00 00 41 42 43 78", ": 00 00 00 FF 01"})},
      {"checksum error in a transfer end", stream({": 00 00 00 FF 02"})},
      {"data selection error", stream({": 01 20 00 00 41 9E", ": 00 00 00 FF 01"})},
      {"record type error", stream({": 00 00 00 03 FD", ": 00 00 00 FF 01"})},
      {"lower-case ff is no type", stream({": 00 00 00 ff 01"})},
      {"junk between records", "xyz" + stream({": 01 C0 00 00 41 FE"}) + "\x1A junk " +
                                   stream({": 00 00 00 FF 01"})},
      {"the stream stops inside a record", record(": 03 C0 00 00 41 42")},
      {"the stream stops inside a token", record(": 03 C0 00 00 41 42").substr(0, 12)},
      // The junk puts the count token across the end of the first read.
      {"a token across the read buffer's end",
       std::string(65534, 'x') + stream({": 01 C0 00 00 41 FE", ": 00 00 00 FF 01"})},
      {"the stream stops between records", stream({": 01 00 00 02 00 FD", ": 00 00 00 01 FF"})},
      {"nothing at all", ""},
      {"odd double-byte count, hidden checksum 00",
       stream({": 01 00 00 02 00 FD", ": 03 00 00 00 45 45 73 00", ": 00 00 00 01 FF",
               ": 00 00 00 FF 01"})},
      {"reading of no characters before the item end",
       stream({": 00 80 00 00 80", ": 00 00 00 01 FF", ": 00 00 00 FF 01"})},
      {"mode code outside the table", stream({": 01 00 00 02 01 FC", ": 01 C0 00 00 41 FE",
                                              ": 00 00 00 01 FF", ": 00 00 00 FF 01"})},
      {"mode record without data repeats the last mode",
       stream({": 01 00 00 02 40 BD", ": 00 00 00 02 FE", ": 00 00 00 FF 01"})},
      {"symbols and the blanks of 00 0A",
       stream({": 02 C0 00 00 E0 E6 58", ": 04 00 00 00 00 0A 30 21 A1", ": 00 00 00 01 FF",
               ": 00 00 00 FF 01"})},
      {"many items across the read buffer", manyItems(3000)},
  };
  if (std::optional<std::string> sample = sampleCapture()) {
    cases.push_back({"the sample capture", *sample});
  }
  return cases;
}

// Compares three decodings of a stream: the live transfer, the offline one over the capture that
// transfer stored, and the offline one over the organizer's whole stream. The second shows that
// the capture holds what the listing needs, the third that the decoder finds the end by itself
// even with bytes still following it.
TEST(CaptureList, ListsWhatTheLiveBackupListedAndStopsWhereItStopped) {
  for (const StreamCase& c : streamCases()) {
    const Live live = liveBackup(c.bytes);
    const Stored fromCapture = storedList(live.capture);
    EXPECT_EQ(fromCapture.listing, live.listing) << c.name;
    // The stored capture must be used up: a smaller count would mean that the backup stored
    // characters past the point where the decoder ends.
    EXPECT_EQ(fromCapture.end.charactersRead, live.capture.size()) << c.name;
    // Fed the organizer's whole stream, it reads no further than the backup.
    const Stored fromStream = storedList(c.bytes);
    EXPECT_EQ(fromStream.listing, live.listing) << c.name;
    if (live.waiting) {
      EXPECT_EQ(fromStream.end.kind, DecodeEnd::Kind::EndOfCapture) << c.name;
      EXPECT_EQ(fromStream.end.charactersRead, c.bytes.size()) << c.name;
    } else {
      // ASSERT, not EXPECT, as `outcome` is read below and says nothing for another kind. A
      // failure here leaves the test, so the later cases are not run.
      ASSERT_EQ(fromStream.end.kind, DecodeEnd::Kind::Outcome) << c.name;
      EXPECT_EQ(fromStream.end.charactersRead, live.capture.size()) << c.name;
      EXPECT_NE(live.screen.find(outcomeMessage(fromStream.end.outcome)), std::string::npos)
          << c.name;
    }
  }
}

TEST(CaptureList, TheOutcomeOfEachEnding) {
  // `outcome` is compared for Kind::Outcome and `insideRecord` for Kind::EndOfCapture; in rows of
  // the other kind the value just fills the place.
  struct Case {
    std::string bytes;
    DecodeEnd::Kind kind;
    TransferOutcome outcome;
    bool insideRecord;
  };
  // The record of type 03 has no checksum at all and must still be a type error, so the type is
  // judged before the checksum is read. A field cut after a whole token or after one digit of the
  // next counts as inside the record, while a capture that stops after an item end does not.
  const Case cases[] = {
      {stream({": 00 00 00 FF 01"}), DecodeEnd::Kind::Outcome, TransferOutcome::Completed, false},
      {stream({": 01 00 00 02 80 7D"}), DecodeEnd::Kind::Outcome, TransferOutcome::Completed, false},
      {"\"", DecodeEnd::Kind::Outcome, TransferOutcome::TransferError, false},
      {"!", DecodeEnd::Kind::Outcome, TransferOutcome::OrganizerStop, false},
      {stream({": 00 00 00 01 FE"}), DecodeEnd::Kind::Outcome, TransferOutcome::ChecksumError, false},
      {stream({": 00 00 00 03"}), DecodeEnd::Kind::Outcome, TransferOutcome::RecordTypeError, false},
      {record(": 03 C0 00 00 41 42"), DecodeEnd::Kind::EndOfCapture, TransferOutcome::Completed, true},
      {record(": 03 C0 00 00 41 42") + "4", DecodeEnd::Kind::EndOfCapture, TransferOutcome::Completed, true},
      {stream({": 00 00 00 01 FF"}), DecodeEnd::Kind::EndOfCapture, TransferOutcome::Completed, false},
  };
  for (const Case& c : cases) {
    const Stored stored = storedList(c.bytes);
    EXPECT_EQ(stored.end.kind, c.kind) << hexDump(c.bytes);
    if (c.kind == DecodeEnd::Kind::Outcome) {
      EXPECT_EQ(stored.end.outcome, c.outcome) << hexDump(c.bytes);
    }
    if (c.kind == DecodeEnd::Kind::EndOfCapture) {
      EXPECT_EQ(stored.end.insideRecord, c.insideRecord) << hexDump(c.bytes);
      EXPECT_EQ(stored.end.charactersRead, c.bytes.size()) << hexDump(c.bytes);
    }
  }
}

// Two ways for the listing to fail: its creation is refused, or the disk fills while it is
// written. Both must come back as Kind::Failure with a report naming the error, the step and the
// file.
TEST(CaptureList, AListingThatCannotBeWrittenIsAFailureWithTheReport) {
  const std::string capture = stream({": 01 00 00 02 00 FD", ": 00 00 00 FF 01"});
  MemoryFileSystem refusing;
  refusing.failCreate("OUT.MON", FileFailure{FatalError::PermissionDenied, "permission denied"});
  const Stored notCreated = storedList(capture, &refusing);
  EXPECT_EQ(notCreated.end.kind, DecodeEnd::Kind::Failure);
  EXPECT_EQ(notCreated.end.report, "Permission denied (creating OUT.MON: permission denied)");

  MemoryFileSystem full;
  full.limitSize("OUT.MON", 40);
  const Stored cutShort = storedList(capture, &full);
  EXPECT_EQ(cutShort.end.kind, DecodeEnd::Kind::Failure);
  // rfind with position 0 tests that the report starts with this text. What follows the file name
  // is left open.
  EXPECT_EQ(cutShort.end.report.rfind(std::string(reportText(FatalError::DiskFull)) + " (writing OUT.MON", 0), 0u)
      << cutShort.end.report;
  EXPECT_EQ(full.content("OUT.MON").size(), 40u);
}

// A capture read in pieces of `piece` bytes; `beforeRead` runs before each
// read with its number (from 1), and the read numbered `failAt` fails.
class PiecewiseInput final : public InputFile {
 public:
  PiecewiseInput(std::string content, std::size_t piece) : content_(std::move(content)), piece_(piece) {}
  // Gives at most `piece_` bytes whatever the buffer would take. At the end of the content the
  // third value of the minimum is 0, so the caller gets 0 bytes and no failure. The hook runs
  // first, so a stop requested in it is already pending while this same read still delivers its
  // bytes.
  ReadResult read(char* buffer, std::size_t capacity) override {
    ++reads_;
    if (beforeRead) beforeRead(reads_);
    if (reads_ == failAt) return {0, FileFailure{FatalError::DeviceIoError, "input/output error"}};
    const std::size_t count = std::min({capacity, piece_, content_.size() - at_});
    content_.copy(buffer, count, at_);
    at_ += count;
    return {count, std::nullopt};
  }
  std::function<void(int)> beforeRead;
  // Reads are numbered from 1, so 0 means that no read fails.
  int failAt = 0;

 private:
  const std::string content_;
  const std::size_t piece_;
  std::size_t at_ = 0;
  int reads_ = 0;
};

// Many items, so that the capture is read in many pieces.
std::string longCapture() {
  // An item takes 19 + 13 = 32 bytes, so the capture has 15 + 2000 * 32 + 13 = 64,028 bytes. In
  // pieces of 100 that is 641 reads with data, far more than the three after which the tests below
  // stop.
  std::string bytes = stream({": 01 00 00 02 00 FD"});
  for (int i = 0; i < 2000; ++i) bytes += stream({": 03 C0 00 00 41 42 43 77", ": 00 00 00 01 FF"});
  return bytes + stream({": 00 00 00 FF 01"});
}

TEST(CaptureList, AListingThatFailsStopsTheReading) {
  const std::string capture = longCapture();
  MemoryFileSystem full;
  full.limitSize("OUT.MON", 40);
  PiecewiseInput input(capture, 100);
  StopRequests stops;
  const DecodeEnd end = tools::decodeCapture(input, "TEL.VEL", full, "OUT.MON", stops);
  EXPECT_EQ(end.kind, DecodeEnd::Kind::Failure);
  EXPECT_EQ(end.report.rfind(std::string(reportText(FatalError::DiskFull)) + " (writing OUT.MON", 0), 0u)
      << end.report;
  // The decoder has to notice the failed write while it is still reading. Equal counts would mean
  // that it read the whole capture first and found the failure at the end.
  EXPECT_LT(end.charactersRead, capture.size());
}

TEST(CaptureList, AStopOrAFailedReadIsAFailureWithItsReport) {
  struct Case {
    std::string what;
    StopRequest stop;  // requested before the third read
    int failAt;
    std::string report;
    StopRequest pendingAfter;
  };
  // A break is answered with its own report and taken off the requests, so nothing is pending
  // afterwards. A termination gives an empty report and stays pending for the caller to act on. A
  // failed read names the file and the error.
  const Case cases[] = {
      {"a break", StopRequest::Break, 0, "*Break*", StopRequest::None},
      {"a termination", StopRequest::Terminate, 0, "", StopRequest::Terminate},
      {"a failed read", StopRequest::None, 3, "Device I/O error (reading TEL.VEL: input/output error)",
       StopRequest::None},
  };
  const std::string capture = longCapture();
  for (const Case& c : cases) {
    MemoryFileSystem files;
    PiecewiseInput input(capture, 100);
    StopRequests stops;
    input.beforeRead = [&](int read) {
      if (read == 3 && c.stop != StopRequest::None) stops.request(c.stop);
    };
    input.failAt = c.failAt;
    const DecodeEnd end = tools::decodeCapture(input, "TEL.VEL", files, "OUT.MON", stops);
    EXPECT_EQ(end.kind, DecodeEnd::Kind::Failure) << c.what;
    EXPECT_EQ(end.report, c.report) << c.what;
    EXPECT_LE(end.charactersRead, 300u) << c.what << ": no read after the third";
    EXPECT_EQ(stops.pending(), c.pendingAfter) << c.what;
  }
}

// A listing that fails is the decoding's result whatever else ended it: the
// capture ending early, a damaged record, a stop, or a completed transfer.
TEST(CaptureList, AListingThatFailsIsTheResultWhateverEndedTheDecoding) {
  struct Ending {
    std::string what;
    std::string capture;
    int stopBeforeRead;  // 0: no stop
  };
  const Ending endings[] = {
      {"the capture ends between records",
       stream({": 01 00 00 02 00 FD", ": 03 C0 00 00 41 42 43 77", ": 00 00 00 01 FF"}), 0},
      {"the capture ends inside a record",
       stream({": 01 00 00 02 00 FD", ": 03 C0 00 00 41 42 43 77"}) + record(": 03 C0 00 00 41"), 0},
      {"a damaged record",
       stream({": 01 00 00 02 00 FD", ": 03 C0 00 00 41 42 43 77", ": 00 00 00 01 FE"}), 0},
      {"a completed transfer",
       stream({": 01 00 00 02 00 FD", ": 03 C0 00 00 41 42 43 77", ": 00 00 00 FF 01"}), 0},
      {"a stop", longCapture(), 3},
  };
  struct Failing {
    std::string what;
    std::size_t gathered;  // bytes the listing gathers before it appends them
    std::string doing;
  };
  // With 0 the limit is met at a write during the decoding. With 1 MiB nothing is written until
  // the close, so the failure turns up after the decoding has already ended in its own way.
  const Failing failings[] = {
      {"at a write", 0, "writing"},
      // All of the listing is handed over when it is closed.
      {"at the close", 1 << 20, "closing"},
  };
  for (const Ending& e : endings) {
    for (const Failing& f : failings) {
      const std::string what = e.what + ", the listing failing " + f.what;
      MemoryFileSystem full;
      full.limitSize("OUT.MON", 40);
      full.allowGathering("OUT.MON", f.gathered);
      PiecewiseInput input(e.capture, 100);
      StopRequests stops;
      input.beforeRead = [&](int read) {
        if (read == e.stopBeforeRead) stops.request(StopRequest::Terminate);
      };
      const DecodeEnd end = tools::decodeCapture(input, "TEL.VEL", full, "OUT.MON", stops);
      EXPECT_EQ(end.kind, DecodeEnd::Kind::Failure) << what;
      // The step named in the report tells the two failures apart. For the stop it also shows that
      // the empty report of a termination gave way to the listing's.
      EXPECT_EQ(end.report.rfind(std::string(reportText(FatalError::DiskFull)) + " (" + f.doing +
                                     " OUT.MON: ",
                                 0),
                0u)
          << what << ": " << end.report;
      EXPECT_EQ(full.content("OUT.MON").size(), 40u) << what;
    }
  }
}

TEST(CaptureList, TheUtf8ListingIsTheShiftJisListingConverted) {
  const std::string capture =
      stream({": 01 00 00 02 00 FD", ": 04 00 00 00 45 45 3C 6A CC", ": 03 80 00 00 B1 B2 B3 67",
              ": 02 C0 00 00 E0 E6 58", ": 00 80 00 01 7F", ": 00 00 00 FF 01"});
  const Stored sjis = storedList(capture);
  MemoryFileSystem files;
  tools::ConvertingFileSystem utf8(files, TextCodec::utf8());
  (void)storedList(capture, &utf8);
  EXPECT_EQ(files.content("OUT.MON"), TextCodec::utf8().toOutside(sjis.listing));
}

// The conversion never splits a character, wherever the writes are cut.
TEST(CaptureList, Utf8ConversionKeepsCharactersWholeAcrossWrites) {
  // The last character is the pair 93 64, whose second byte alone is an ASCII d. A conversion that
  // treated the pieces apart would turn a cut between the two into a stray byte and a d.
  const std::string sjis = std::string(texts::kTelephoneHeading) + "\r\nA\xB1" +
                           std::string(texts::kReadingPrefix) + "\x93\x64\r\n";
  const std::string expected = TextCodec::utf8().toOutside(sjis);
  for (std::size_t cut = 0; cut <= sjis.size(); ++cut) {
    MemoryFileSystem files;
    tools::ConvertingFileSystem utf8(files, TextCodec::utf8());
    Opened<OutputFile> out = utf8.create("U.MON");
    ASSERT_FALSE(out.failure);
    EXPECT_FALSE(out.file->append(sjis.substr(0, cut)));
    EXPECT_FALSE(out.file->append(sjis.substr(cut)));
    // The close comes before the comparison, as bytes held back for an unfinished character may
    // reach the file no earlier than that.
    EXPECT_FALSE(out.file->close());
    EXPECT_EQ(files.content("U.MON"), expected) << "cut at " << cut;
  }
}

// The control bytes of `text` other than CR LF, as hexDump shows them.
std::string controlsBesideLineEnds(std::string_view text) {
  std::string found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // As a plain char a byte from 80 up can be negative and would pass the < 0x20 test below.
    const auto byte = static_cast<unsigned char>(text[i]);
    // The pair is skipped as a whole; a CR or an LF on its own falls through and is reported. At
    // the last byte substr gives one character, which cannot equal the pair.
    if (text.substr(i, 2) == "\r\n") {
      ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      found += hexDump(text.substr(i, 1)) + " ";
    }
  }
  return found;
}

// Counts matches that do not overlap, since the search goes on after the whole match. `part` must
// not be empty, or the search would not advance.
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// Signed pairs give control bytes in the listing: "-F" "-4" is 69 1B (i and
// ESC), "-F" "00" 69 1F, "-E" "01" 69 7F; "00" and a code is that
// single-byte character.
TEST(CaptureList, OnATerminalTheUtf8ListingShowsControlsEscapedAndAFileKeepsThem) {
  struct Case {
    std::string_view name;
    std::string tokens;  // of one double-byte field an item (doubleByteField)
    int items;
    std::string shown;  // on a terminal, once an item
    std::string kept;   // in a file, once an item
  };
  // For an odd first code the second Shift-JIS byte is the second code plus 1F: -4 gives 1B, 00
  // gives 1F, -F gives 10 and -1 gives 1E. For an even one such as -E it is the code plus 7E, so
  // 01 gives 7F. That is how signed tokens reach the control range.
  const Case cases[] = {
      {"ESC c (a terminal reset)", "-F-4 0063", 1, R"(i\x1Bc)", "i\x1B" "c"},
      {"an OSC title ended by ESC \\",
       "-F-4 005D 0030 003B 0078 -F-4 005C", 1,
       R"(i\x1B]0;xi\x1B\)", "i\x1B]0;xi\x1B\\"},
      {"unit separator and delete", "-F00 -E01", 1, R"(i\x1Fi\x7F)",
       "i\x1Fi\x7F"},
      {"data link escape to record separator", "-F-F -F-1", 1, R"(i\x10i\x1E)",
       "i\x10i\x1E"},
      // The conversion goes a 64 KiB piece at a time.
      {"ESC c in items across the buffer", "-F-4 0063", 6000, R"(i\x1Bc)",
       "i\x1B" "c"},
  };
  for (const Case& c : cases) {
    std::string capture = record(": 01 00 00 02 00 FD") + "\r\n";
    for (int i = 0; i < c.items; ++i) {
      capture += doubleByteField(c.tokens) + "\r\n" + record(": 00 00 00 01 FF") + "\r\n";
    }
    capture += record(": 00 00 00 FF 01") + "\r\n";
    const Stored sjis = storedList(capture);
    ASSERT_EQ(sjis.end.outcome, TransferOutcome::Completed) << c.name;

    // UTF-8 escapes through shownText's rules, the other encodings their
    // ASCII control bytes; Shift-JIS itself is passed through.
    for (const TextCodec& codec : {TextCodec::utf8(), TextCodec::forCodeset("EUC-JP-MS"),
                                   TextCodec::shiftJis()}) {
      // Whether an encoding can be converted depends on the system; one that is not available is
      // skipped, not failed.
      if (!codec.available()) continue;
      const std::string what = std::string(c.name) + (codec.utf8Outside() ? " (UTF-8)"
                                                      : codec.passThrough() ? " (Shift-JIS)"
                                                                            : " (EUC-JP)");
      MemoryFileSystem fileFiles;
      tools::ConvertingFileSystem toFile(fileFiles, codec);
      (void)storedList(capture, &toFile);
      const std::string file = fileFiles.content("OUT.MON");
      EXPECT_EQ(file, codec.toOutside(sjis.listing)) << what;
      EXPECT_EQ(occurrences(file, c.kept), static_cast<std::size_t>(c.items)) << what;

      MemoryFileSystem terminalFiles;
      tools::ConvertingFileSystem toTerminal(terminalFiles, codec,
                                             tools::ConvertingFileSystem::Shown::ForTerminal);
      (void)storedList(capture, &toTerminal);
      const std::string terminal = terminalFiles.content("OUT.MON");
      EXPECT_EQ(controlsBesideLineEnds(terminal), "") << what;
      EXPECT_EQ(occurrences(terminal, c.shown), static_cast<std::size_t>(c.items)) << what;
      // Nothing but the controls differs.
      EXPECT_EQ(unescaped(terminal), file) << what;
    }
  }
}

// Where the listing goes and the flag given decide its encoding: standard
// output follows the locale, a named file gets the backup's bytes.
TEST(CaptureList, TheListingsFormFollowsTheFlagElseWhereItGoes) {
  using Encoding = tools::ListingForm::Encoding;
  using tools::ListingFlag;
  struct Case {
    std::string_view name;
    ListingFlag flag;
    bool toStandardOutput;
    bool toTerminal;
    tools::ListingForm form;
  };
  // The flag decides the encoding; without one, standard output takes the locale's and a named
  // file Shift-JIS. Escaping needs a terminal and an encoding other than Shift-JIS, so --sjis to a
  // terminal is still not escaped.
  const Case cases[] = {
      {"a pipe", ListingFlag::None, true, false, {Encoding::Locale, false}},
      {"a terminal", ListingFlag::None, true, true, {Encoding::Locale, true}},
      {"-o FILE", ListingFlag::None, false, false, {Encoding::ShiftJis, false}},
      {"--sjis to a pipe", ListingFlag::ShiftJis, true, false, {Encoding::ShiftJis, false}},
      {"--sjis to a terminal", ListingFlag::ShiftJis, true, true, {Encoding::ShiftJis, false}},
      {"--utf8 to a pipe", ListingFlag::Utf8, true, false, {Encoding::Utf8, false}},
      {"--utf8 to a terminal", ListingFlag::Utf8, true, true, {Encoding::Utf8, true}},
      {"--utf8 -o FILE", ListingFlag::Utf8, false, false, {Encoding::Utf8, false}},
  };
  for (const Case& c : cases) {
    const tools::ListingForm form = tools::listingForm(c.flag, c.toStandardOutput, c.toTerminal);
    EXPECT_EQ(form.encoding, c.form.encoding) << c.name;
    EXPECT_EQ(form.escaped, c.form.escaped) << c.name;
  }
}

}  // namespace
}  // namespace velna::testing
