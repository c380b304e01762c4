// What every command of the command mode runs with, and the exit statuses
// it ends with:
//   0 completed; 1 ended without completing (an error outcome, the
//   organizer's stop, a wrong answer, a timeout); 2 bad usage; 3 a device or
//   file failure, standard output included; 4 a capture refused by the
//   check; 128 + N after the signal N (SIGINT, SIGTERM, SIGHUP), with the
//   files finished as on the break key.
#pragma once

#include <string>

#include "base/files/standard_streams.h"

namespace velna {

inline constexpr int kStatusCompleted = 0;
inline constexpr int kStatusIncomplete = 1;
inline constexpr int kStatusDeviceOrFile = 3;
static_assert(kStatusDeviceOrFile == kStatusStandardOutputFailed, "standard output is a file");
inline constexpr int kStatusRefusedCapture = 4;

struct CommandEnvironment {
  // Where /sys, /dev and /proc are read (serial_devices.h): "/" but in tests.
  std::string systemRoot = "/";
  bool stderrIsTerminal = false;
};

}  // namespace velna
