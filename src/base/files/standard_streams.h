// Standard input and output as files of the programs (the name "-" on a
// command line). A closed stream at the start: see program_start.h.
#pragma once

#include <memory>
#include <string_view>

#include "base/files/file_system.h"
#include "base/lifetime/stop_requests.h"

namespace velna {

// The name that stands for standard input or output on a command line.
inline constexpr const char* kStandardStreamName = "-";

// Standard output, written through a buffer like any output file; close()
// writes the buffer out and leaves the descriptor open. The bytes reach it
// unchanged (on Windows too: no line end becomes CR LF). A write that fails
// (a full disk, a closed stream) is a failure like any other.
// With `stops`, a write that waits fails as "stopped" at a stop request.
[[nodiscard]] std::unique_ptr<OutputFile> standardOutputFile(const StopRequests* stops = nullptr);
// Standard input; the descriptor stays open. With `stops` (which must
// outlive the file), reads fail as "stopped" once a stop request is pending.
[[nodiscard]] std::unique_ptr<InputFile> standardInputFile(const StopRequests* stops = nullptr);

// The exit status of velna, velna-organizer and velna-capture when their
// standard output cannot be written (a full disk, a closed stream): the
// status that velna's command mode and velna-organizer give every failure
// of a file, and that velna-capture gives nothing else.
inline constexpr int kStatusStandardOutputFailed = 3;

// Writes `text` whole to standard output (a help, a version, a list). A
// write that fails is reported on standard error as "PROGRAM: cannot show
// the WHAT (writing standard output: reason)", and the result is false
// (the program then ends with kStatusStandardOutputFailed).
[[nodiscard]] bool showOnStandardOutput(std::string_view program, std::string_view text,
                                        std::string_view what);

// True when standard output (standard error) is a terminal: on Windows a
// console.
[[nodiscard]] bool standardOutputIsTerminal();
[[nodiscard]] bool standardErrorIsTerminal();

}  // namespace velna
