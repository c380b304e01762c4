// Whether a listing on disk is the listing of a capture: the capture is
// decoded as list decodes it, and what it writes is compared with the file
// as it comes, so that neither is held in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/files/capture_names.h"
#include "base/files/file_system.h"
#include "base/lifetime/stop_requests.h"

namespace velna::tools {

struct ListingComparison {
  enum class Result {
    Same,       // the file holds exactly the capture's listing
    Differs,    // it differs from byte `offset` on (or ends there)
    Unreadable  // the capture or the listing could not be read: `failure`
  };
  Result result = Result::Same;
  std::uint64_t offset = 0;
  std::optional<std::string> failure;  // where and why, as a message shows it
};

// REQUIRES: `listingPath` names an existing file. Both are read through
// `files`.
[[nodiscard]] ListingComparison compareListing(FileSystem& files, const std::string& capturePath,
                                               const std::string& listingPath,
                                               const StopRequests& stops);

// The listing beside a capture: NAME.MON for NAME.VEL, as the commands'
// rule (base/files/capture_names.h) names it; none for another name.
[[nodiscard]] std::optional<std::string> listingBeside(const std::string& capturePath);

}  // namespace velna::tools
