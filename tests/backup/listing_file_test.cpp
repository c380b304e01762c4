/*
 * Checks the exact bytes a ListingFile puts into its file, through the fake files of a Harness.
 * The same worked example is written twice, once by direct write calls and once by the events the
 * record handlers send, and both must give the same bytes. create() comes before any writing and
 * returns its own failure, while a failure during writing is kept and asked for later through
 * failure().
 */
#include "backup/listing_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/texts.h"
#include "link/link_protocol.h"
#include "support/fakes.h"

namespace velna {
namespace {

using testing::Harness;
using testing::hexDump;

// The lines as bytes, written out here rather than taken from the texts.
const std::string kHeader =
    "\x81\x96\x81\x96\x81\x96\x81\x83\x83\x66\x81\x5B\x83\x5E\x83\x8A\x83\x58\x83\x67"
    "\x81\x84\x81\x96\x81\x96\x81\x96\r\n";
const std::string kTelephone =
    "\x81\x9A\x81\x9A\x81\x83\x93\x64\x98\x62\x83\x82\x81\x5B\x83\x68\x81\x84\x81\x9A"
    "\x81\x9A\r\n";
const std::string kUserCharacters =
    "\x81\x83\x8A\x4F\x8E\x9A\x82\xCC\x83\x66\x81\x5B\x83\x5E\x81\x84\r\n";
// Written by writeItemEnd(true) ahead of the item end line; writeItemEnd(false) leaves it out.
const std::string kMark = "\x5B\xCF\xB0\xB8\x95\x74\xC3\xDE\xB0\xC0\x5D\r\n";
const std::string kItemEnd = "-----*\r\n";
// The worked example's listing: a telephone block with one marked item of a
// single-byte and a reading field, then the user characters' block with one
// item whose field userCharMode leaves out.
const std::string kWorkedExample = kHeader + " \r\n" + kTelephone + "ABC \r\n" +
                                   "\x93\xC7\x82\xDD;abc \r\n" + kMark + kItemEnd + " \r\n" +
                                   kUserCharacters + " \r\n" + kItemEnd;

class ListingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // create() returns a failure or nothing, so false means the file was created.
    ASSERT_FALSE(listing.create("TEL.MON"));
    listing.writeHeaderLine();
  }
  // Some tests read this before close(), so text has to be in the file once the write call
  // returns.
  [[nodiscard]] const std::string& written() const { return h.files.content("TEL.MON"); }

  // Declared before the listing, which is built from h.files and so needs the harness to exist
  // first and to go last.
  Harness h;
  ListingFile listing{h.files};
};

TEST_F(ListingFileTest, WorkedExampleIs127Bytes) {
  // endLine() writes a blank and CR LF. With no text before it, that makes the 3-byte line that
  // starts a block.
  listing.endLine();                          // mode "00"
  listing.writeLine(texts::kTelephoneHeading);
  listing.writeText("ABC");                   // single-byte field
  listing.endLine();
  listing.writeText(texts::kReadingPrefix);   // reading field
  listing.writeText("abc");
  listing.endLine();
  listing.writeItemEnd(true);                 // attribute 80
  listing.endLine();                          // mode "30"
  listing.writeLine(texts::kUserCharactersHeading);
  listing.endLine();                          // a field while userCharMode is on
  listing.writeItemEnd(false);
  listing.close();

  EXPECT_EQ(hexDump(written()), hexDump(kWorkedExample));
  // 30 for the header line, 65 for the telephone block (3 + 24 + 6 + 11 + 13 + 8) and 32 for the
  // user characters' block (3 + 18 + 3 + 8).
  EXPECT_EQ(written().size(), 127u);
  EXPECT_FALSE(h.files.file("TEL.MON").open);
}

TEST_F(ListingFileTest, EndedBeforeAnyRecordHoldsTheHeaderLineAlone) {
  listing.close();
  EXPECT_EQ(hexDump(written()), hexDump(kHeader));
  EXPECT_EQ(written().size(), 30u);
}

// Without endLine() nothing separates the prefix from the item end, as happens with a reading
// field whose count is 0.
TEST_F(ListingFileTest, AnEmptyReadingFieldRunsIntoTheItemEnd) {
  listing.writeText(texts::kReadingPrefix);
  listing.writeItemEnd(false);
  EXPECT_EQ(hexDump(written()), hexDump(kHeader + "\x93\xC7\x82\xDD;" + kItemEnd));
}

TEST_F(ListingFileTest, CloseAppendsNothingAndMayBeRepeated) {
  listing.close();
  listing.close();
  EXPECT_EQ(written(), kHeader);
  // The second close() must not reach the file again.
  EXPECT_EQ(h.files.file("TEL.MON").closes, 1);
}

// The earlier item end must be gone: create() empties a file that already exists, and the same
// ListingFile can be used again after close().
TEST_F(ListingFileTest, CreatingTheSameNameAgainStartsAFreshListing) {
  listing.writeItemEnd(true);
  listing.close();
  ASSERT_FALSE(listing.create("TEL.MON"));
  listing.writeHeaderLine();
  EXPECT_EQ(written(), kHeader);
}

// Single-byte characters read at once, as the field handler tells them.
void tellSingleBytes(ListingFile& listing, std::string_view tokens, bool endsLine) {
  // Holds one number for each two-character token, so "414243" gives 41, 42 and 43 in hex. The run
  // points into this vector, which lasts only until the function returns, so a listener can't keep
  // the pointer.
  std::vector<std::int16_t> values;
  for (std::size_t at = 0; at < tokens.size(); at += 2) {
    values.push_back(static_cast<std::int16_t>(hexValue(tokens.substr(at, 2))));
  }
  listing.fieldCharacters(FieldRun{tokens, values.data(), false, endsLine});
}

// As a listener of the record handlers, the listing writes the worked
// example from the events of its records.
TEST_F(ListingFileTest, ItsEventsWriteTheWorkedExample) {
  listing.blockOpened({"00", texts::kTelephoneHeading, ""});
  listing.fieldStarted(FieldKind::SingleByte, true);
  tellSingleBytes(listing, "414243", true);
  // The run has already ended the line, so this adds no second line end. The later fields are told
  // without it and list the same way.
  listing.fieldEnded(true);
  listing.fieldStarted(FieldKind::Reading, true);
  // One character told alone and then a run of two must join into "abc" on one line.
  listing.fieldCharacter({}, "61");
  tellSingleBytes(listing, "6263", true);
  listing.itemEnded(true);
  listing.blockOpened({"30", texts::kUserCharactersHeading, ""});
  listing.fieldStarted(FieldKind::SingleByte, false);  // userCharMode
  tellSingleBytes(listing, "414243", true);
  listing.itemEnded(false);
  listing.close();

  EXPECT_EQ(hexDump(written()), hexDump(kWorkedExample));
  EXPECT_FALSE(listing.failure());
}

TEST(ListingFileFailureTest, AFullDiskIsKeptAsTheFailureKeepingWhatFitted) {
  Harness h;
  ListingFile listing{h.files};
  // The header line takes 30 of the 32 bytes, so just "AB" of the next line fits.
  h.files.limitSize("TEL.MON", 32);
  ASSERT_FALSE(listing.create("TEL.MON"));
  listing.writeHeaderLine();
  listing.writeLine("ABCD");
  listing.writeLine("EF");  // goes nowhere
  listing.close();
  EXPECT_EQ(h.files.content("TEL.MON"), kHeader + "AB");
  ASSERT_TRUE(listing.failure());
  EXPECT_EQ(listing.failure()->failure.kind, FatalError::DiskFull);
  // rfind with position 0 tests that the text starts with the prefix, leaving the rest of the
  // message open.
  EXPECT_EQ(listing.failure()->location().rfind("writing TEL.MON: ", 0), 0u)
      << listing.failure()->location();
  EXPECT_FALSE(h.files.file("TEL.MON").open);
  EXPECT_EQ(h.console.screen(), "");
}

// A create() that fails hands its failure straight to the caller, with the kind unchanged and the
// path in the location.
TEST(ListingFileFailureTest, ARefusedCreateIsReturnedWithItsKind) {
  Harness h;
  ListingFile listing{h.files};
  h.files.failCreate("NO/TEL.MON", FileFailure{FatalError::PathNotFound, "no such directory"});
  const std::optional<FileIoFailure> refused = listing.create("NO/TEL.MON");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->failure.kind, FatalError::PathNotFound);
  EXPECT_EQ(refused->location(), "creating NO/TEL.MON: no such directory");
}

}  // namespace
}  // namespace velna
