// The Japanese catalogue built into the Windows programs: generated from
// po/ja.po at build time (cmake/messages_table.cmake), one entry for each
// translated message. A counting message is under its singular msgid with
// its one form (Japanese has no plural).
#pragma once

#include <cstddef>

namespace velna {

struct CatalogueEntry {
  const char* english;   // the msgid
  const char* japanese;  // the msgstr, in UTF-8
};

extern const CatalogueEntry kJapaneseCatalogue[];
extern const std::size_t kJapaneseCatalogueSize;

}  // namespace velna
