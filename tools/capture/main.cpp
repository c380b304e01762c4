// velna-capture: stored captures without the organizer (commands.h).
#include <clocale>
#include <string>
#include <vector>

#include "shell/program_start.h"
#include "shell/stop_requests.h"
#include "capture/commands.h"

int main(int argc, char** argv) {
  velna::openMissingStandardStreams();
  std::setlocale(LC_ALL, "");
  // Shared by the signal handlers and the tool, so it is created before both and lives until main
  // returns.
  velna::StopRequests stops;
  velna::installSignalHandlers(stops);
  // Leaves out argv[0], the program name.
  const std::vector<std::string> args(argv + 1, argv + argc);
  return velna::tools::runCaptureTool(args, stops);
}
