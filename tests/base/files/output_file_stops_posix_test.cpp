// Output files and stop requests: a stop never drops bytes of a regular
// file, however it was opened, and still ends a write that waits on a pipe
// whose reader takes nothing.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "base/files/file_system_posix.h"
#include "base/lifetime/stop_requests.h"
#include "support/temporary_folder_posix.h"
#include "support/waiting_threads.h"

namespace velna {
namespace {

// Bytes of every value, over several of the files' buffers.
std::string manyBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + i / 251);
  return bytes;
}

enum class Opening { Create, CreatePrivate, OnDescriptor };

struct OpeningCase {
  const char* name;
  Opening opening;
  StopRequest request;
};

void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class StoppedRegularFileTest : public TemporaryFolderTest,
                               public ::testing::WithParamInterface<OpeningCase> {
 protected:
  StoppedRegularFileTest() : TemporaryFolderTest("velna-stops") {}

  std::unique_ptr<OutputFile> open(const std::string& path) {
    switch (GetParam().opening) {
      case Opening::Create: return files.create(path).file;
      case Opening::CreatePrivate: {
        PrivateFile created = files.createPrivate(path);
        hold = std::move(created.hold);
        return std::move(created.file);
      }
      case Opening::OnDescriptor: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return nullptr;
        return outputFileOn(fd, DescriptorEnd::SyncAndClose, &stops);
      }
    }
    return nullptr;
  }

  StopRequests stops;
  PosixFileSystem files{TextCodec::shiftJis(), &stops};
  std::unique_ptr<FileHold> hold;
};

// Bytes appended before the request, long runs and short ones after it,
// a sync and the close: the file holds them all.
TEST_P(StoppedRegularFileTest, KeepsEveryByteAppendedWhileAStopIsPending) {
  const std::string path = at("T.VEL");
  std::unique_ptr<OutputFile> file = open(path);
  ASSERT_NE(file, nullptr);
  const std::string before = manyBytes(1000);
  const std::string run = manyBytes(3 * 64 * 1024 + 7);
  ASSERT_FALSE(file->append(before).has_value());
  stops.request(GetParam().request, GetParam().request == StopRequest::Break ? SIGINT : SIGTERM);
  std::optional<FileFailure> failure = file->append(run);
  if (!failure) failure = file->append("tail");
  if (!failure) failure = file->sync();
  if (!failure) failure = file->append("after the sync");
  if (const std::optional<FileFailure> closing = file->close(); !failure) failure = closing;
  EXPECT_FALSE(failure.has_value()) << failure->reason;
  EXPECT_EQ(contentOf(path), before + run + "tail" + "after the sync");
}

INSTANTIATE_TEST_SUITE_P(
    PosixFileSystem, StoppedRegularFileTest,
    ::testing::Values(OpeningCase{"CreateAtTermination", Opening::Create, StopRequest::Terminate},
                      OpeningCase{"CreateAtBreak", Opening::Create, StopRequest::Break},
                      OpeningCase{"PrivateAtTermination", Opening::CreatePrivate,
                                  StopRequest::Terminate},
                      OpeningCase{"DescriptorAtTermination", Opening::OnDescriptor,
                                  StopRequest::Terminate}),
    [](const ::testing::TestParamInfo<OpeningCase>& info) { return info.param.name; });

// The pipe's reader takes nothing, so the write waits; a termination signal
// ends it as "stopped", and the bytes appended after it are refused at once.
TEST(StoppedPipeTest, AWriteThatWaitsEndsAtAStop) {
  StopRequests stops;
  installSignalHandlers(stops);
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  std::unique_ptr<OutputFile> file = outputFileOn(ends[1], DescriptorEnd::Close, &stops);
  const pthread_t self = ::pthread_self();
  std::thread signaller = testing::whenWaiting([self] { ::pthread_kill(self, SIGTERM); });
  const std::optional<FileFailure> failure = file->append(manyBytes(1024 * 1024));
  signaller.join();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->reason, "stopped");
  const std::optional<FileFailure> later = file->append("more");
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->reason, "stopped");
  (void)file->close();
  ::close(ends[0]);
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace velna
