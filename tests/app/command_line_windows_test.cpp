// The default serial device the command line and its usage name.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace velna {
namespace {

TEST(CommandLineTest, TheDefaultDeviceIsCom1) {
  EXPECT_EQ(parseCommandLine({}).serialDevice, "COM1");
  EXPECT_NE(usageText().find("(default COM1)"), std::string::npos);
}

}  // namespace
}  // namespace velna
