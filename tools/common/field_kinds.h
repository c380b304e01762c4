// The field kind an attribute value chooses, as the backup's field records
// choose it; for the tools that judge records without reading them.
#pragma once

#include <optional>

#include "backup/field_records.h"

namespace velna::tools {

// Kanji for 00 to 1F, Reading for 80 to 9F, SingleByte for C0 to FF; none
// for any other value.
[[nodiscard]] inline std::optional<FieldKind> fieldKindOf(int attribute) {
  if (attribute >= 0x00 && attribute <= 0x1F) return FieldKind::Kanji;
  if (attribute >= 0x80 && attribute <= 0x9F) return FieldKind::Reading;
  if (attribute >= 0xC0 && attribute <= 0xFF) return FieldKind::SingleByte;
  return std::nullopt;
}

}  // namespace velna::tools
