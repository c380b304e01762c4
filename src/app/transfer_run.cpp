/*
 * Turns the command line's options into the working parts of one transfer and converts NAME into
 * its file names. The constructor ties the parts together: port failures go to the program end,
 * and the counts from the meter reach the progress line through a callback. That line is optional,
 * so both the callback and finishProgress test for it first.
 */
#include "app/transfer_run.h"

#include <chrono>
#include <string>

#include "app/command_messages.h"
#include "base/text/texts.h"
#include "link/serial_port_factory.h"
#include "link/wire.h"

namespace velna {

namespace {

// The command mode's endings: statuses that tell, and no key wait.
EndingPolicy commandPolicy() {
  EndingPolicy policy;
  policy.endStatus = kStatusIncomplete;  // the restore's stop and a wrong answer
  policy.failureStatus = kStatusDeviceOrFile;
  policy.gaveUpStatus = kStatusIncomplete;
  policy.statusFromSignal = true;
  policy.waitForKey = false;
  return policy;
}

}  // namespace

std::optional<CaptureNames> commandNames(const CommandOptions& options, const TextCodec& codec) {
  const std::optional<std::string> name = codec.toShiftJis(options.name);
  if (!name) return std::nullopt;
  return backupFileNames(*name, NameRule::Given);
}

TransferRun::TransferRun(const CommandOptions& options, const CommandEnvironment& environment,
                         const TextCodec& codec)
    : console{std::string{wire::kAcknowledge} + std::string(texts::kResumeWait)},
      end{console, stops, commandPolicy()},
      files(codec, &stops),
      port(makeSerialPort(options.serialDevice, end, stops,
                          PortOptions{options.timeout, environment.systemRoot})),
      meter(*port, [this](const TransferCounts& counts) {
        // Tested at each call because the line is filled in only by the constructor's body, after
        // the meter is built, and stays empty when none is wanted.
        if (progress) progress->update(counts);
      }) {
  installSignalHandlers(stops);
  // The program end is built from the console, so the link back can be made only once both exist.
  console.attach(end);
  // With standard error sent to a file, Auto gives no line, while On still draws one.
  const bool wanted = options.progress == ProgressChoice::On ||
                      (options.progress == ProgressChoice::Auto && environment.stderrIsTerminal);
  if (wanted) {
    progress.emplace([](std::string_view text) { writeNow(stderr, text); },
                     [] { return std::chrono::steady_clock::now(); });
  }
}

void TransferRun::finishProgress() {
  if (progress) progress->finish();
}

}  // namespace velna
