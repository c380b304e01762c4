// Output files and stop requests on Windows: a stop never drops bytes of a
// disk file, however it was opened, and still ends the writes to a pipe.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/files/file_system_windows.h"
#include "base/lifetime/stop_requests.h"
#include "base/text/wide_text_windows.h"

namespace velna {
namespace {

namespace fs = std::filesystem;

// Bytes of every value, over several of the files' buffers.
std::string manyBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + i / 251);
  return bytes;
}

class StoppedDiskFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          (L"velna-stops-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetParam() ? 1 : 0));
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  [[nodiscard]] std::string at(const std::string& name) const {
    return shiftJisFromWide(dir.wstring()).value() + "\\" + name;
  }
  [[nodiscard]] std::string contentOf(const std::string& name) const {
    std::ifstream in(dir / wideFromShiftJis(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir;
  StopRequests stops;
  WindowsFileSystem files{TextCodec::utf8(), &stops};
};

// GetParam(): the file is a private one (createPrivate), else create's.
TEST_P(StoppedDiskFileTest, KeepsEveryByteAppendedWhileAStopIsPending) {
  std::unique_ptr<FileHold> hold;
  std::unique_ptr<OutputFile> file;
  if (GetParam()) {
    PrivateFile created = files.createPrivate(at("T.VEL"));
    hold = std::move(created.hold);
    file = std::move(created.file);
  } else {
    file = files.create(at("T.VEL")).file;
  }
  ASSERT_NE(file, nullptr);
  const std::string before = manyBytes(1000);
  const std::string run = manyBytes(3 * 64 * 1024 + 7);
  ASSERT_FALSE(file->append(before).has_value());
  stops.request(StopRequest::Terminate, kSignalTerminate);
  std::optional<FileFailure> failure = file->append(run);
  if (!failure) failure = file->sync();
  if (!failure) failure = file->append("tail");
  if (const std::optional<FileFailure> closing = file->close(); !failure) failure = closing;
  EXPECT_FALSE(failure.has_value()) << failure->reason;
  EXPECT_EQ(contentOf("T.VEL"), before + run + "tail");
}

INSTANTIATE_TEST_SUITE_P(WindowsFileSystem, StoppedDiskFileTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Private" : "Created";
                         });

// Nobody reads the pipe: with a stop pending its writes end at once
// instead of waiting for a reader.
TEST(StoppedPipeTest, WritesToAPipeEndAtAStop) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(::CreatePipe(&reader, &writer, nullptr, 4096));
  StopRequests stops;
  std::unique_ptr<OutputFile> file = outputFileOn(writer, HandleEnd::Close, &stops);
  stops.request(StopRequest::Terminate, kSignalTerminate);
  const std::optional<FileFailure> failure = file->append(manyBytes(1024 * 1024));
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->reason, "stopped");
  (void)file->close();
  ::CloseHandle(reader);
}

}  // namespace
}  // namespace velna
