// velna-capture: stored captures without the organizer (commands.h).
#include <clocale>
#include <string>
#include <vector>

#include "base/lifetime/program_start.h"
#include "base/lifetime/stop_requests.h"
#include "base/text/messages.h"
#include "capture/commands.h"

int main(int argc, char** argv) {
  // A closed standard output fails every write, so that a lost report is told.
  velna::openMissingStandardStreams(velna::MissingOutput::Fail);
  std::setlocale(LC_ALL, "");
  velna::openMessages();
  velna::StopRequests stops;
  velna::installSignalHandlers(stops);
  const std::vector<std::string> args = velna::programArguments(argc, argv);
  return velna::tools::runCaptureTool(args, stops);
}
