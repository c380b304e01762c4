// The default serial device the command line and its usage name.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace velna {
namespace {

TEST(CommandLineTest, TheDefaultDeviceIsTtyS0) {
  EXPECT_EQ(parseCommandLine({}).serialDevice, "/dev/ttyS0");
  EXPECT_NE(usageText().find("(default /dev/ttyS0)"), std::string::npos);
}

}  // namespace
}  // namespace velna
