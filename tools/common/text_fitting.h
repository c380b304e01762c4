// Text typed on today's machines made to fit the organizer's fields: what an
// input method or a phone writes, turned into the characters the organizer
// holds, every change told; a character it cannot hold is refused.
//
// A field of any kind keeps a character that it holds as it is (its code
// from singleByteCodeOf or doubleByteCodeOf, record_text.h). In a
// single-byte or a reading field, full-width ASCII (U+FF01 to U+FF5E) and
// the ideographic space become their ASCII forms. In a reading field,
// hiragana and full-width katakana become half-width katakana, a voiced or
// semi-voiced kana the kana and its mark as the organizer holds them
// (が → ｶﾞ, ぱ → ﾊﾟ, ゔ and ヴ → ｳﾞ), small kana the small half-width forms
// (ぁ → ｧ), ー 、 。 「 」 ・ and the voicing marks (also the combining ones)
// their half-width forms; a kana without a half-width form (ゐ ゑ ヰ ヱ ヮ ヸ
// ヹ) is refused. A double-byte field is not changed: it holds full-width
// text as typed.
//
// The text format (record_text.h), the JSON form (capture_json.h) and the
// importers all hand their fields here before they are encoded.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/field_records.h"

namespace velna::tools {

// One character changed: where it stands in the text as given (counted in
// characters, from 0), what it was and what it became (one or two
// characters, UTF-8).
struct TextChange {
  std::size_t at = 0;
  std::string from;
  std::string to;
};

// Why a text cannot be held: the character (its place in the text as
// given, its code point; none for text that is not UTF-8) and the reason,
// English, naming the character and the field's kind, e.g. "character '☺'
// (U+263A) has no organizer code in a reading field".
struct FitRefusal {
  std::size_t at = 0;
  std::optional<char32_t> character;
  std::string reason;
};

struct FittedText {
  std::string text;                   // the fitted text, UTF-8 (empty when refused)
  std::vector<TextChange> changes;    // in the order of the text
  std::optional<FitRefusal> refusal;  // set when the text cannot be held
};

// The text of a field of `kind` (UTF-8) as the organizer can hold it, or
// why it cannot be. Every character of the result has a code in a field of
// `kind`; the byte count is not checked (the encoder refuses a field longer
// than a record).
[[nodiscard]] FittedText fitText(FieldKind kind, std::string_view text);

// A field whose text was fitted, as a build tells it: where it stands (the
// line of the text or the JSON document, the item as "item 3 of
// [telephone]"), its kind, its text as given and as fitted, and how many
// characters changed.
struct FittedField {
  int line = 0;
  std::string item;
  FieldKind kind = FieldKind::Kanji;
  std::string given;
  std::string fitted;
  std::size_t changes = 0;
};
using FittedFieldSink = std::function<void(const FittedField&)>;

// The words that name a field of `kind` in a message: "a double-byte
// field", "a reading field", "a single-byte field".
[[nodiscard]] std::string_view fieldKindWords(FieldKind kind);

// Whether a field of `kind` has an organizer code for the one UTF-8
// `character` as it is (a double-byte code in a kanji field, a single-byte
// one in the others).
[[nodiscard]] bool fieldHolds(FieldKind kind, std::string_view character);

// The code point `character` as a message names it: "U+03A9", "U+1F600".
[[nodiscard]] std::string unicodeCode(char32_t character);

// One UTF-8 character in a message: 'Ω' (U+03A9), or U+001B alone when the
// character would not show as itself on a terminal.
[[nodiscard]] std::string describeCharacter(std::string_view character);

// The changes of a fitted field in one line for standard error: the text
// as given and as fitted, each quoted and escaped for a terminal:
// "'サトウ ハナコ' → 'ｻﾄｳ ﾊﾅｺ'".
[[nodiscard]] std::string changeText(std::string_view given, std::string_view fitted);

}  // namespace velna::tools
