// `build`: the text format encoded into a capture, or refused with no capture.
#include <gtest/gtest.h>

#include <string>

#include "capture/capture_build.h"
#include "support/fakes.h"

namespace velna::testing {
namespace {

tools::BuildResult build(MemoryFileSystem& files, const std::string& text) {
  files.put("T.txt", text);
  return tools::buildCapture(files, "T.txt", "T.VEL");
}

TEST(CaptureBuild, EncodesTheTextLineByLine) {
  for (const std::string ending : {"\n", "\r\n"}) {
    MemoryFileSystem files;
    const tools::BuildResult result =
        build(files, "# a comment" + ending + "[telephone]" + ending + "single: A" + ending + "end" +
                         ending + ending + "finish");
    EXPECT_FALSE(result.refusal);
    EXPECT_FALSE(result.failure);
    const std::string expected = record(": 01 00 00 02 00 FD") + "\r\n" +
                                 record(": 01 C0 00 00 41 FE") + "\r\n" +
                                 record(": 00 00 00 01 FF") + "\r\n" + record(": 00 00 00 FF 01");
    EXPECT_EQ(files.content("T.VEL"), expected) << hexDump(ending);
    EXPECT_EQ(result.bytesWritten, expected.size());
  }
}

TEST(CaptureBuild, ARefusedCharacterGivesItsLineAndNoCapture) {
  MemoryFileSystem files;
  const tools::BuildResult result = build(files, "[telephone]\nsingle: A\nsingle: \xCE\xA9\nend\n");
  ASSERT_TRUE(result.refusal);
  EXPECT_EQ(result.refusal->line, 3);
  EXPECT_FALSE(result.refusal->reason.empty());
  EXPECT_FALSE(files.exists("T.VEL"));
}

TEST(CaptureBuild, AMissingTextOrAnUnwritableCaptureIsAFailure) {
  MemoryFileSystem files;
  const tools::BuildResult missing = tools::buildCapture(files, "NONE.txt", "T.VEL");
  ASSERT_TRUE(missing.failure);
  EXPECT_EQ(missing.failure->rfind("opening NONE.txt: ", 0), 0u) << *missing.failure;

  files.failCreate("T.VEL", FileFailure{FatalError::PermissionDenied, "permission denied"});
  const tools::BuildResult refused = build(files, "finish\n");
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(*refused.failure, "creating T.VEL: permission denied");
}

}  // namespace
}  // namespace velna::testing
