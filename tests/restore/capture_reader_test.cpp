/*
 * Drives a CaptureReader over an in-memory file system that counts reads and open inputs, so the
 * tests check how often the file is touched as well as which bytes come out. A reader is opened,
 * then filled and drained in turn: fill() makes bytes available, hasBufferedByte() guards next(),
 * and a successful fill() that leaves nothing buffered marks the end. Failures come back as
 * optional values, with nullopt meaning success.
 */
#include "restore/capture_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "restore/counting_file_system.h"

namespace velna {
namespace {

using testing::CountingFileSystem;

class CaptureReaderTest : public ::testing::Test {
 protected:
  // Everything the reader yields from TEL.VEL holding `content`.
  std::string readAll(std::string content) {
    files.memory.put("TEL.VEL", std::move(content));
    CaptureReader reader("TEL.VEL");
    EXPECT_EQ(reader.open(files), std::nullopt);
    std::string bytes;
    for (;;) {
      // The end is known only after a fill, so the check for a buffered byte must follow it. A
      // failed fill that buffers nothing also leaves the loop, with the expectation recorded as
      // failed.
      EXPECT_EQ(reader.fill(), std::nullopt);
      if (!reader.hasBufferedByte()) break;
      while (reader.hasBufferedByte()) bytes.push_back(reader.next());
    }
    // The reader is still in scope here, so its destructor cannot account for the release.
    EXPECT_EQ(files.openInputs, 0) << "the file is released at the end";
    return bytes;
  }

  // Each opened input holds a reference to this object and lowers openInputs when destroyed, so it
  // must outlive the readers. Every test gets a new fixture, with both counts at zero.
  CountingFileSystem files;
};

std::string pattern(std::size_t size) {
  std::string bytes;
  // Yields digits only, so the 0x1A end byte never occurs by accident; size 12 gives
  // "012345678901".
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>('0' + i % 10));
  return bytes;
}

TEST_F(CaptureReaderTest, ReadsTheFileABufferAtATime) {
  const std::string content = pattern(3 * CaptureReader::kBufferSize + 5);
  EXPECT_EQ(readAll(content), content);
  EXPECT_EQ(files.reads, 5);  // four filled buffers and the end
}

TEST_F(CaptureReaderTest, EndsBeforeTheFirstEndOfFileByteAndReadsNoFurther) {
  const std::string before = pattern(CaptureReader::kBufferSize + 100);
  EXPECT_EQ(readAll(before + "\x1A" + pattern(3 * CaptureReader::kBufferSize) + "\x1A"), before);
  // The first read takes a full buffer, the second contains the end byte after 100 more; the fill
  // that finds the end adds no third read.
  EXPECT_EQ(files.reads, 2);
}

TEST_F(CaptureReaderTest, AnEndOfFileByteFirstLeavesNothing) {
  // The literal is split because a hex escape would otherwise take in A, B and C as further
  // digits.
  EXPECT_EQ(readAll("\x1A" "ABC"), "");
}

TEST_F(CaptureReaderTest, AnEmptyFileLeavesNothing) {
  EXPECT_EQ(readAll(""), "");
}

TEST_F(CaptureReaderTest, FillReadsOnlyWhenWhatWasReadIsUsedUp) {
  files.memory.put("TEL.VEL", "ABC");
  CaptureReader reader("TEL.VEL");
  ASSERT_EQ(reader.open(files), std::nullopt);
  ASSERT_EQ(reader.fill(), std::nullopt);
  EXPECT_EQ(reader.next(), 'A');
  // B and C are still buffered, so this fill succeeds without touching the file.
  EXPECT_EQ(reader.fill(), std::nullopt);
  EXPECT_EQ(files.reads, 1);
  EXPECT_EQ(reader.next(), 'B');
}

// Close, or the reader's end (as when an ending unwinds the restore),
// releases the file.
TEST_F(CaptureReaderTest, CloseOrTheReadersEndReleasesTheFile) {
  for (const bool byClose : {true, false}) {
    files.memory.put("TEL.VEL", "ABC");
    {
      CaptureReader reader("TEL.VEL");
      ASSERT_EQ(reader.open(files), std::nullopt);
      ASSERT_EQ(reader.fill(), std::nullopt);
      EXPECT_EQ(reader.next(), 'A');
      EXPECT_EQ(files.openInputs, 1);
      if (byClose) {
        reader.close();
        EXPECT_FALSE(reader.hasBufferedByte());
        EXPECT_EQ(reader.fill(), std::nullopt);
        EXPECT_FALSE(reader.hasBufferedByte()) << "nothing is left after close";
        EXPECT_EQ(files.openInputs, 0);
      }
    }
    // In the close round the destructor runs after close(), and the count must still be 0, not -1.
    EXPECT_EQ(files.openInputs, 0) << "by close: " << byClose;
  }
}

// Failures come back with the step and the path; nothing is shown or ended.
TEST_F(CaptureReaderTest, ARefusedOpenComesBackWithTheStepAndThePath) {
  files.memory.failOpen("TEL.VEL", {FatalError::PermissionDenied, "access refused"});
  CaptureReader reader("TEL.VEL");
  const std::optional<FileIoFailure> refused = reader.open(files);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->failure.kind, FatalError::PermissionDenied);
  EXPECT_EQ(refused->location(), "opening TEL.VEL: access refused");

  CaptureReader missing("NONE.VEL");
  const std::optional<FileIoFailure> notFound = missing.open(files);
  ASSERT_TRUE(notFound);
  EXPECT_EQ(notFound->failure.kind, FatalError::FileNotFound);
  EXPECT_EQ(notFound->doing + " " + notFound->path, "opening NONE.VEL");
}

TEST_F(CaptureReaderTest, AReadFailureComesBackWithTheStepAndThePath) {
  files.failReadNumber2 = FileFailure{FatalError::DeviceIoError, "input/output error"};
  files.memory.put("TEL.VEL", pattern(2 * CaptureReader::kBufferSize));
  CaptureReader reader("TEL.VEL");
  ASSERT_EQ(reader.open(files), std::nullopt);
  ASSERT_EQ(reader.fill(), std::nullopt);
  // The whole first buffer must be used up, or the next fill would not reach the failing second
  // read.
  for (std::size_t i = 0; i < CaptureReader::kBufferSize; ++i) (void)reader.next();

  const std::optional<FileIoFailure> failed = reader.fill();

  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->failure.kind, FatalError::DeviceIoError);
  EXPECT_EQ(failed->location(), "reading TEL.VEL: input/output error");
  EXPECT_FALSE(reader.hasBufferedByte()) << "a failed read takes nothing";
}

}  // namespace
}  // namespace velna
