#include "link/ftdi_port_parameters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velna {
namespace {

SerialDeviceInfo port(std::string path) {
  SerialDeviceInfo device;
  device.path = std::move(path);
  return device;
}

TEST(FtdiPortParametersTest, EachPortTakesTheTimerOfTheInstanceThatNamesIt) {
  std::vector<SerialDeviceInfo> devices = {port("COM1"), port("COM3"), port("COM4"), port("COM5"),
                                           port("COM6"), port("COM7")};
  const std::vector<FtdiPortParameters> parameters = {
      {"com3", 16},          // any case
      {"COM4", 1},           //
      {"COM5", std::nullopt},  // no LatencyTimer value
      {"COM6", 0},           // out of the driver's range
      {"COM7", 256},         //
      {"COM4", 16},          // a second instance of COM4: the first counts
      {"", 8},               // no PortName
      {"COM31", 8},          // no such port here
  };
  addLatencyTimers(devices, parameters);
  const std::vector<std::optional<int>> expected = {std::nullopt, 16, 1, std::nullopt, std::nullopt, std::nullopt};
  for (std::size_t i = 0; i < devices.size(); ++i) EXPECT_EQ(devices[i].latencyTimer, expected[i]) << devices[i].path;
}

}  // namespace
}  // namespace velna
