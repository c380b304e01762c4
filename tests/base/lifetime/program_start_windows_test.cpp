// The program's start on Windows: standard streams that pass bytes
// unchanged, and the arguments from the wide command line.
#include "base/lifetime/program_start.h"

#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace velna {
namespace {

TEST(ProgramStartWindowsTest, TheStandardStreamsTakeBytesAsTheyAre) {
  openMissingStandardStreams();
  for (std::FILE* stream : {stdin, stdout, stderr}) {
    // _setmode answers the mode the stream had.
    EXPECT_EQ(::_setmode(::_fileno(stream), _O_TEXT), _O_BINARY);
    ::_setmode(::_fileno(stream), _O_BINARY);
  }
}

TEST(ProgramStartWindowsTest, TheArgumentsAreTheCommandLinesWithoutTheProgram) {
  const std::vector<std::string> given = ::testing::internal::GetArgvs();
  const std::vector<std::string> arguments = programArguments(0, nullptr);
  EXPECT_EQ(arguments, std::vector<std::string>(given.begin() + 1, given.end()));
}

}  // namespace
}  // namespace velna
