// `check`: every kind of damage at its offset, the summary, a read failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "backup/capture_check.h"
#include "support/fakes.h"

namespace velna::testing {
namespace {


// A record followed by CR LF, and the pieces most cases are made of.
std::string r(std::string_view spaced) { return record(spaced) + "\r\n"; }
// These pieces set the offsets the cases expect: each byte counts, CR LF included. kMode and
// kField put the item end at 30, kItemEnd moves the next record to 43, and kWhole is 54 bytes long
// because kEnd has no line end. A change to one piece shifts the literal offsets in the tables
// below.
const std::string kMode = r(": 01 00 00 02 00 FD");     // 15 bytes, telephone
const std::string kField = r(": 01 C0 00 00 41 FE");    // 15 bytes
const std::string kItemEnd = r(": 00 00 00 01 FF");     // 13 bytes
const std::string kEnd = record(": 00 00 00 FF 01");    // 11 bytes
// Built from the constants above, so it must stay after them: objects at namespace scope in one
// source file are initialized in the order of their definitions.
const std::string kWhole = kMode + kField + kItemEnd + kEnd;

// What one run of the checker gave: the findings in the order the sink received them, and the
// returned summary.
struct Checked {
  std::vector<std::string> findings;  // "offset: message"
  CheckSummary summary;
};

// Runs the checker over bytes held in memory. The sink flattens each finding to one string, so a
// single vector comparison covers offset, wording, order and number.
Checked check(const std::string& bytes) {
  MemoryFileSystem files;
  files.put("T.VEL", bytes);
  Opened<InputFile> input = files.openForReading("T.VEL");
  Checked checked;
  checked.summary = checkCapture(*input.file, [&](const CheckFinding& f) {
    checked.findings.push_back(std::to_string(f.offset) + ": " + f.message);
  });
  return checked;
}

// The expected findings are listed in the order they must be reported; an empty list means that
// the capture must pass without a finding.
struct DamageCase {
  std::string_view name;
  std::string bytes;
  std::vector<std::string> findings;
};

TEST(CaptureCheck, EachKindOfDamageAtItsOffset) {
  // This finding stands at the end of the file, not at a record: offset 43 after kMode, kField and
  // kItemEnd, 44 when a stray q follows them, and 0 for an empty capture.
  const std::string noEnd = "the capture ends without a transfer end, the calendar or a stop";
  // Damage to a record is reported at its colon, a 1A byte at its own position: 15 + 9 = 24 in the
  // field record cut by one. Other cases keep a correct checksum where a second finding would blur
  // the result; for attribute 20, 01 + 20 + 41 + 9E = 100 hex, which is 0 in the low byte. Line
  // ends between records are not junk, so "z" and its CR LF count as 1 byte. Literals are split
  // after \x1A because a hex escape would otherwise take in the hex digits that follow.
  const DamageCase cases[] = {
      {"whole", kWhole, {}},
      {"a stop at the end", kMode + kField + kItemEnd + "!\r\n", {}},
      {"checksum", kMode + r(": 01 C0 00 00 41 FF") + kItemEnd + kEnd,
       {"15: checksum of the field record fails (token 'FF')"}},
      {"item-end checksum", kMode + r(": 00 00 00 01 FE") + kEnd,
       {"15: checksum of the item-end record fails (token 'FE')"}},
      {"record type", kMode + r(": 00 00 00 03 FD") + kEnd, {"15: unknown record type '03'"}},
      {"lower-case type", kMode + r(": 00 00 00 ff 01") + kEnd, {"15: unknown record type 'ff'"}},
      {"mode code", r(": 01 00 00 02 60 9D") + kEnd, {"0: unknown mode code '60'"}},
      {"mode record without a code first", r(": 00 00 00 02 FE") + kEnd, {"0: unknown mode code ''"}},
      {"field attribute", kMode + r(": 01 20 00 00 41 9E") + kItemEnd + kEnd,
       {"15: unknown field attribute '20'"}},
      {"odd double-byte count", kMode + r(": 03 00 00 00 45 45 73 00") + kItemEnd + kEnd,
       {"15: double-byte field with the odd byte count 3"}},
      {"past the end", kMode + record(": 03 C0 00 00 41 42"),
       {"15: record runs past the end of the file", "28: " + noEnd}},
      {"1A between records", kMode + "\x1A" + kField + kItemEnd + kEnd,
       {"15: byte 1A: a restore stops before it"}},
      {"1A inside a record", kMode + ":01C00000\x1A" "43F\r\n" + kItemEnd + kEnd,
       {"24: byte 1A: a restore stops before it"}},
      {"junk", kMode + "xy" + kField + "z\r\n" + kItemEnd + kEnd,
       {"15: 2 bytes of junk between records", "32: 1 byte of junk between records"}},
      {"junk first", "ab" + kWhole, {"0: 2 bytes of junk between records"}},
      {"junk at the end of the file", kMode + kField + kItemEnd + "q",
       {"43: 1 byte of junk between records", "44: " + noEnd}},
      {"transfer-error character", kMode + "\"" + kEnd,
       {"15: transfer-error character '\"' between records: a backup ends there"}},
      {"a stop inside the stream", kMode + "!" + kField + kItemEnd + kEnd,
       {"15: stop character '!' between records: a backup ends there"}},
      {"after the end", kWhole + "\r\n" + kMode + kEnd,
       {"56: data after the end of the transfer: a backup reads none of it"}},
      {"no end", kMode + kField + kItemEnd, {"43: " + noEnd}},
      {"empty", "", {"0: " + noEnd}},
  };
  for (const DamageCase& c : cases) {
    const Checked checked = check(c.bytes);
    EXPECT_EQ(checked.findings, c.findings) << c.name;
    EXPECT_EQ(checked.summary.findings, static_cast<long>(c.findings.size())) << c.name;
    // The size is that of the whole input, also when data follows the transfer end, so the checker
    // has to read on after the ending.
    EXPECT_EQ(checked.summary.size, c.bytes.size()) << c.name;
  }
}

TEST(CaptureCheck, FindingsComeInOffsetOrder) {
  // A record's finding carries the offset of its colon, but a bad checksum is known only once the
  // record has been read. In the first case the 1A at 15 + 11 = 26 is read before the checksum can
  // fail, yet the finding for 15 must come first. The 1A is part of the checksum token there, and
  // the message shows it escaped as the text \x1A.
  const DamageCase cases[] = {
      {"1A inside a record with a wrong checksum", kMode + ":01C0000041\x1A" "F\r\n" + kEnd,
       {"15: checksum of the field record fails (token '\\x1AF')",
        "26: byte 1A: a restore stops before it"}},
      {"1A inside an unknown record type", kMode + ":00000003\x1A" "F\r\n" + kEnd,
       {"15: unknown record type '03'", "24: byte 1A: a restore stops before it"}},
      {"junk, then 1A", kMode + "xy\x1A" + kEnd,
       {"15: 2 bytes of junk between records", "17: byte 1A: a restore stops before it"}},
      {"a stop, then 1A", kMode + "!\x1A" + kEnd,
       {"15: stop character '!' between records: a backup ends there",
        "16: byte 1A: a restore stops before it"}},
  };
  for (const DamageCase& c : cases) {
    const Checked checked = check(c.bytes);
    EXPECT_EQ(checked.findings, c.findings) << c.name;
    EXPECT_EQ(checked.summary.findings, static_cast<long>(c.findings.size())) << c.name;
  }
}

TEST(CaptureCheck, TheSummaryCountsBlocksItemsMarksAndFieldsAndNamesTheEnding) {
  // Two fields and an item end make the first item; a field and the 80 mark make the second; after
  // mode 10, a field and the 8F mark make the third. That gives 3 items, 2 of them marked, and 4
  // fields. Modes 40 and 80 follow without fields.
  const std::string bytes = kMode + kField + kField + kItemEnd + kField + r(": 00 80 00 01 7F") +
                            r(": 01 00 00 02 10 ED") + kField + r(": 00 8F 00 01 70") +
                            r(": 01 00 00 02 40 BD") + r(": 01 00 00 02 80 7D");
  const Checked checked = check(bytes);
  EXPECT_TRUE(checked.findings.empty());
  // One counter for each kind of block, not indexed by the code's first digit throughout: codes
  // 00, 10 and 40 land at 0, 1 and 4, but 80 lands at 6. The calendar block is counted although it
  // also ends the transfer.
  const std::array<long, 7> blocks = {1, 1, 0, 0, 1, 0, 1};
  EXPECT_EQ(checked.summary.blocks, blocks);
  EXPECT_EQ(checked.summary.items, 3);
  EXPECT_EQ(checked.summary.markedItems, 2);
  EXPECT_EQ(checked.summary.fields, 4);
  EXPECT_EQ(checked.summary.ending, CaptureEnding::Calendar);

  EXPECT_EQ(check(kWhole).summary.ending, CaptureEnding::TransferEnd);
  EXPECT_EQ(check(kMode + "!").summary.ending, CaptureEnding::OrganizerStop);
  EXPECT_EQ(check(kMode).summary.ending, CaptureEnding::None);
}

// Delivers a single colon and then fails, so the error strikes inside a record that has already
// begun.
class FailingInput : public InputFile {
 public:
  ReadResult read(char* buffer, std::size_t capacity) override {
    if (calls_++ == 0 && capacity > 0) {
      buffer[0] = ':';
      return {1, std::nullopt};
    }
    return {0, FileFailure{FatalError::DeviceIoError, "input/output error"}};
  }

 private:
  int calls_ = 0;
};

TEST(CaptureCheck, AReadFailureIsReportedAsSuch) {
  FailingInput input;
  const CheckSummary summary = checkCapture(input, [](const CheckFinding&) {});
  // ASSERT stops the test here when there is no failure, since the next line dereferences the
  // optional.
  ASSERT_TRUE(summary.failure);
  EXPECT_EQ(summary.failure->kind, FatalError::DeviceIoError);
}

// An input of `chunks` reads of the same bytes, that notes how many findings
// the sink had when each read was made.
class RepeatingInput final : public InputFile {
 public:
  RepeatingInput(std::string chunk, int chunks, const std::size_t& findings)
      : chunk_(std::move(chunk)), left_(chunks), findings_(findings) {}
  ReadResult read(char* buffer, std::size_t capacity) override {
    if (left_ == 0) return {0, std::nullopt};
    --left_;
    // Noted before any bytes are handed over, so seen[i] holds the findings that came out of the
    // first i reads.
    seen.push_back(findings_);
    // Whatever exceeds the capacity is dropped, not kept for the next read. The counts expected
    // below therefore need a read buffer that holds the whole chunk, 54 + 1000 bytes.
    const std::size_t count = std::min(capacity, chunk_.size());
    chunk_.copy(buffer, count);
    return {count, std::nullopt};
  }
  std::vector<std::size_t> seen;

 private:
  const std::string chunk_;
  int left_;
  // Refers to the test's own counter, which the sink raises while the checker runs; the counter
  // must outlive this object.
  const std::size_t& findings_;
};

TEST(CaptureCheck, FindingsAfterTheEndAreHandedOnAsTheyComeNotHeldToTheEnd) {
  std::size_t findings = 0;
  // The end, then 1A bytes: one finding each.
  RepeatingInput input(kWhole + std::string(1000, '\x1a'), 50, findings);
  const CheckSummary summary =
      checkCapture(input, [&](const CheckFinding&) { ++findings; });
  EXPECT_EQ(summary.ending, CaptureEnding::TransferEnd);
  // Each read after the first finds the findings of the reads before it handed on.
  ASSERT_EQ(input.seen.size(), 50u);
  // The last of the 50 reads comes after 49 chunks with 1000 bytes of 1A each. A checker that
  // stored its findings until the end of the input would show far fewer here. The comparison is a
  // lower bound because the chunks can cause other findings too.
  EXPECT_GE(input.seen[49], 49u * 1000u);
  EXPECT_GE(findings, 50u * 1000u);
}

TEST(CaptureCheck, WhatABackupPassesOverIsNoDamage) {
  struct Case {
    std::string_view name;
    std::string bytes;
    std::vector<bool> damage;  // of each finding, in order
  };
  // Junk and data after the end are still findings, but with the damage flag off. The last case
  // mixes both: the junk is passed over, while the cut record and the absent ending it leaves
  // behind are damage, giving 3 findings and a damage count of 2.
  const Case cases[] = {
      {"junk between records", kMode + "~junk~\r\n" + kField + kItemEnd + kEnd, {false}},
      {"data after the end", kWhole + "\r\nmore", {false}},
      {"a failing checksum", kMode + r(": 01 C0 00 00 41 FF") + kItemEnd + kEnd, {true}},
      {"junk, then a cut record", kMode + "~\r\n" + kField + ":0100", {false, true, true}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.put("T.VEL", c.bytes);
    Opened<InputFile> input = files.openForReading("T.VEL");
    std::vector<bool> damage;
    const CheckSummary summary =
        checkCapture(*input.file, [&](const CheckFinding& f) { damage.push_back(f.damage); });
    EXPECT_EQ(damage, c.damage) << c.name;
    EXPECT_EQ(summary.damage, std::count(c.damage.begin(), c.damage.end(), true)) << c.name;
    EXPECT_EQ(summary.findings, static_cast<long>(c.damage.size())) << c.name;
  }
}

}  // namespace
}  // namespace velna::testing
