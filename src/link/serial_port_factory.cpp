/*
 * Builds the device port with a default DeviceOpener; the caller owns the port, but not `end` or
 * `stops`.
 */
#include "link/serial_port_factory.h"

namespace velna {

std::unique_ptr<SerialPort> makeSerialPort(std::string device, ProgramEnd& end, const StopRequests& stops,
                                           PortOptions options) {
  return std::make_unique<DeviceSerialPort>(std::move(device), end, stops, DeviceOpener{},
                                            std::move(options));
}

}  // namespace velna
