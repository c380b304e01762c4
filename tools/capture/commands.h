// The command line of velna-capture:
//   velna-capture list NAME.VEL [-o OUT.MON] [--utf8|--sjis]
//   velna-capture check NAME.VEL
//   velna-capture diff OLD.VEL NEW.VEL
//   velna-capture build TEXT -o NAME.VEL [--from FORMAT] [--onto OLD.VEL]
//   velna-capture export NAME.VEL --format json|csv|vcard|ics [-o OUT] [--bom]
//   velna-capture --help | --version
// Reports go to standard error, results to standard output (or -o), texts of
// the organizer there in the locale's encoding; a listing to -o FILE is the
// backup's Shift-JIS bytes.
#pragma once

#include <string>
#include <vector>

#include "base/lifetime/stop_requests.h"

namespace velna::tools {

// Exit statuses shared by the commands.
inline constexpr int kStatusClean = 0;    // list: completed; check: whole; diff: equal; build, export: written
inline constexpr int kStatusFound = 1;    // list: another ending; check: findings; diff: differ; build: refused; export: damage
inline constexpr int kStatusFailed = 2;   // unreadable or unwritable files, bad arguments
// Standard output that cannot be written: kStatusStandardOutputFailed (3) of
// base/files/standard_streams.h, as for velna and velna-organizer.

// `args` without the program name. Needs setlocale(LC_ALL, "") done.
[[nodiscard]] int runCaptureTool(const std::vector<std::string>& args, const StopRequests& stops);

}  // namespace velna::tools
