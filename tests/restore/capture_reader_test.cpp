/*
 * Reads a capture through CaptureReader from files in memory and checks which bytes come out and
 * how often the file was read. CountingFileSystem wraps each opened file, so every read passes a
 * shared counter and the second one can be made to fail. The fixture's readAll follows the
 * reader's protocol of hasByte before each next. A read failure does not come back to the caller:
 * it ends the program through the program end given to the reader.
 */
#include "restore/capture_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "base/files/forwarding_file_system.h"
#include "support/fakes.h"

namespace velna {
namespace {

// Files in memory whose reads are counted, and which can fail on a read.
class CountingFileSystem : public ForwardingFileSystem {
 public:
  Opened<InputFile> openForReading(const std::string& path) override {
    Opened<InputFile> opened = memory.openForReading(path);
    // Only a successful open is wrapped; a refusal is passed on as it is.
    if (opened.file) opened.file = std::make_unique<Counted>(std::move(opened.file), *this);
    return opened;
  }

  testing::MemoryFileSystem memory;
  int reads = 0;
  // When set, the second read counted over all files returns this failure and no bytes.
  std::optional<FileFailure> failReadNumber2;

 private:
  FileSystem& inner() override { return memory; }

  class Counted : public InputFile {
   public:
    Counted(std::unique_ptr<InputFile> inner, CountingFileSystem& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    ReadResult read(char* buffer, std::size_t capacity) override {
      // The counter rises before the comparison, so failed reads are counted as well.
      if (++owner_.reads == 2 && owner_.failReadNumber2) return {0, owner_.failReadNumber2};
      return inner_->read(buffer, capacity);
    }

   private:
    std::unique_ptr<InputFile> inner_;
    // Refers back to the file system for its counter, so an opened file must not outlive it.
    CountingFileSystem& owner_;
  };
};

class CaptureReaderTest : public ::testing::Test {
 protected:
  CaptureReaderTest() { console.attach(end); }

  // Everything the reader yields from TEL.VEL holding `content`.
  std::string readAll(std::string content) {
    files.memory.put("TEL.VEL", std::move(content));
    CaptureReader reader(files, end, "TEL.VEL");
    std::string bytes;
    while (reader.hasByte()) bytes.push_back(reader.next());
    // Asking again after the end must still give no, without starting to read anew.
    EXPECT_FALSE(reader.hasByte());
    return bytes;
  }

  StopRequests stops;
  testing::FakeConsole console;
  ProgramEnd end{console, stops};
  CountingFileSystem files;
};

// Digits only, so the pattern never contains the end-of-file byte by accident.
std::string pattern(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>('0' + i % 10));
  return bytes;
}

TEST_F(CaptureReaderTest, ReadsTheFileABufferAtATime) {
  // The 5 extra bytes force a partly filled fourth read; a fifth one finds the end.
  const std::string content = pattern(3 * CaptureReader::kBufferSize + 5);
  EXPECT_EQ(readAll(content), content);
  EXPECT_EQ(files.reads, 5);  // four filled buffers and the end
}

TEST_F(CaptureReaderTest, EndsBeforeTheFirstEndOfFileByteAndReadsNoFurther) {
  // Puts the end-of-file byte into the second buffer, so the three buffers' worth behind it must
  // stay unread.
  const std::string before = pattern(CaptureReader::kBufferSize + 100);
  EXPECT_EQ(readAll(before + "\x1A" + pattern(3 * CaptureReader::kBufferSize) + "\x1A"), before);
  EXPECT_EQ(files.reads, 2);
}

TEST_F(CaptureReaderTest, AnEndOfFileByteFirstLeavesNothing) {
  // The literal is split so that "ABC" is not taken as part of the hex escape.
  EXPECT_EQ(readAll("\x1A" "ABC"), "");
}

TEST_F(CaptureReaderTest, AnEmptyFileLeavesNothing) {
  EXPECT_EQ(readAll(""), "");
}

// The capture is registered with the program end like every open file:
// close, or any ending of the program, releases it.
TEST_F(CaptureReaderTest, CloseOrTheProgramEndLeavesNothing) {
  for (const bool byProgramEnd : {false, true}) {
    StopRequests requests;
    testing::FakeConsole screen;
    ProgramEnd ending{screen, requests};
    screen.attach(ending);
    files.memory.put("TEL.VEL", "ABC");
    CaptureReader reader(files, ending, "TEL.VEL");
    ASSERT_TRUE(reader.hasByte());
    EXPECT_EQ(reader.next(), 'A');
    if (byProgramEnd) {
      EXPECT_EQ(testing::exitStatusOf([&] { ending.endProgram(); }), 0);
    } else {
      reader.close();
    }
    // B and C were never taken, so this also shows that bytes already read ahead are dropped.
    EXPECT_FALSE(reader.hasByte()) << "by the program end: " << byProgramEnd;
  }
}

TEST_F(CaptureReaderTest, AReadFailureEndsTheProgramWithItsKind) {
  files.failReadNumber2 = FileFailure{FatalError::DeviceIoError, "input/output error"};
  // Two buffers of content make the reader come back for a second read, which fails in the middle
  // of readAll.
  EXPECT_EQ(testing::exitStatusOf([&] { (void)readAll(pattern(2 * CaptureReader::kBufferSize)); }),
            0)
      << "the program went on";
  EXPECT_EQ(console.screen(), "\r\nDevice I/O error (reading TEL.VEL: input/output error)\r\n");
}

}  // namespace
}  // namespace velna
