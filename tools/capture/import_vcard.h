// Contacts of vCard files (2.1, 3.0 and 4.0, content_lines.h) as items of
// the telephone book; a card with ORG as a business card. A card gives, in
// this order: its name (FN, else N's family and given name), its reading
// (X-PHONETIC-LAST-NAME and -FIRST-NAME, else SORT-STRING, else N's SORT-AS,
// else SOUND;X-IRMC-N: family and given name with a blank between), on a
// business card the company line (ORG's parts and TITLE, U+3000 between
// them), each TEL ("FAX" before a fax number) and EMAIL, each ADR (its
// postal code "〒CODE" in a single-byte field, then region, locality, street
// and extended address in a double-byte field), each line of NOTE.
// CATEGORIES:マーク付 marks the item. Every other property, and every
// character without an organizer code, is left out and noted.
#pragma once

#include <string_view>

#include "capture/import_items.h"

namespace velna::tools {

// The cards of `text`, in order. Lines outside a card, a card inside a card
// and a card without END:VCARD refuse the file.
[[nodiscard]] ImportRead readVcards(std::string_view text, const ImportNote& note);

}  // namespace velna::tools
