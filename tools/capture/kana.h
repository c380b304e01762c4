// The organizer's readings, half-width katakana, in the kana that today's
// programs want: full-width katakana (the vCard export's readings) and
// hiragana (the readings of input-method dictionaries). UTF-8 in and out.
#pragma once

#include <string>
#include <string_view>

namespace velna::tools {

// Half-width katakana and their sound marks (U+FF61 to U+FF9F) as
// full-width katakana, a voiced or semi-voiced mark joined to the kana
// before it where that kana has such a form (ｶﾞ ガ, ﾊﾟ パ, ｳﾞ ヴ); a mark
// that joins nothing stays a mark of its own, full-width (ｯﾞ ッ゛, ﾞｱ ゛ア).
// Everything else is unchanged.
[[nodiscard]] std::string fullWidthKatakana(std::string_view text);

// Full-width katakana (U+30A1 ァ to U+30F6 ヶ, ヴ included) as the hiragana
// of the same sound (ぁ to ゖ, ゔ); everything else, the prolonged sound
// mark ー and the marks ゛ ゜ included, is unchanged.
[[nodiscard]] std::string hiragana(std::string_view text);

// A reading of the organizer in hiragana: hiragana(fullWidthKatakana(text))
// ("ﾜﾀﾅﾍﾞ" gives "わたなべ", "ｺｰﾋｰ" "こーひー").
[[nodiscard]] std::string hiraganaReading(std::string_view halfWidth);

}  // namespace velna::tools
