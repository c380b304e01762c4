// A capture decoded by the backup's own receive loop into export events
// (export_events.h). Memory does not depend on the capture's size.
//
// Damage kinds: "transfer-error", "organizer-stop", "mode-error",
// "checksum-error", "data-selection-error", "record-type-error" (the backup
// ended with that outcome), "capture-ends-early" (a backup would still wait
// for the organizer), "data-after-end" (bytes follow the transfer's end,
// which a backup never reads).
#pragma once

#include <optional>
#include <string>

#include "base/files/file_system.h"
#include "base/lifetime/stop_requests.h"
#include "capture/export_events.h"

namespace velna::tools {

struct ExportDecodeResult {
  // What the sink was told, if the capture is damaged.
  std::optional<ExportDamage> damage;
  // A file that could not be read: "reading NAME: reason"; empty for a stop
  // request.
  std::optional<std::string> failure;
};

[[nodiscard]] ExportDecodeResult decodeForExport(InputFile& capture, const std::string& captureName,
                                                 ExportSink& sink, const StopRequests& stops);

}  // namespace velna::tools
