// What every program of the system does before anything else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/text_codec.h"

namespace velna {

// What a missing standard output or error becomes.
enum class MissingOutput {
  Discard,  // /dev/null for writing: what is written there is lost silently
  Fail,     // /dev/null for reading: every write fails as on a closed stream
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed (on
// Windows NUL, on each standard handle that is missing), so
// that no descriptor the program opens later takes its place (a closed
// standard input would otherwise be given to the stop requests' wake-up
// pipe, and the program would wait on its own pipe; a closed standard output
// to the first file a tool creates). Standard input reads as empty; standard
// output and error as `output` says (the tools report a report that was
// lost). Call first in main.
void openMissingStandardStreams(MissingOutput output = MissingOutput::Discard);

// The program's arguments, without its name, in the outside encoding of
// TextCodec::forLocale: `argv` as it is on POSIX; on Windows the command
// line as the system holds it (UTF-16), in UTF-8.
[[nodiscard]] std::vector<std::string> programArguments(int argc, char** argv);

// The exit status of a program that cannot convert its texts.
inline constexpr int kStatusMissingConverter = 1;

// Empty when `codec` can convert (TextCodec::available); otherwise the one
// plain-ASCII line, with its line end, that `program` writes on standard
// error before it exits with kStatusMissingConverter: what is missing and
// which package provides it.
[[nodiscard]] std::optional<std::string> missingConverterLine(std::string_view program,
                                                              const TextCodec& codec);

}  // namespace velna
