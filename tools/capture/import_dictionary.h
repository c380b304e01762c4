// The words of input methods' dictionaries as items of the organizer's
// private dictionary: a reading field (hiragana and katakana made
// half-width katakana, import_items.h) and the word in a double-byte field.
// Read, one entry a line unless told otherwise:
//   mozc   reading TAB word [TAB part of speech [TAB comment]], UTF-8; lines
//          starting with '#' are comments;
//   msime  the same in UTF-16LE after its byte-order mark, CR LF; the header
//          lines start with '!';
//   skk    reading /word/word;annotation/, UTF-8 or EUC-JP; lines starting
//          with ';' are comments, each word its own item, the annotation and
//          okuri-ari entries (a reading ending in a letter) left out, a word
//          written (concat "...") read with its octal escapes;
//   anthy  what anthy-dic-tool --load takes and --dump writes: "reading
//          frequency word", then "name = value" lines (the part of speech),
//          a blank line after each entry; lines starting with '#' are
//          comments.
// The part of speech, the frequency and the comments have no place in the
// organizer and are dropped; every entry that cannot be read as its format
// says, or whose word or reading holds nothing the organizer has, is noted
// with its line.
#pragma once

#include <string_view>

#include "capture/capture_build.h"
#include "capture/import_items.h"

namespace velna::tools {

// The entries of `text` in `format` (Mozc, Msime, Skk or Anthy).
[[nodiscard]] ImportRead readDictionary(std::string_view text, InputFormat format,
                                        const ImportNote& note);

}  // namespace velna::tools
