// The private dictionary for the input methods of today: every item of the
// dictionary block as an entry of a user dictionary that Mozc (Google
// Japanese Input), Microsoft IME, SKK or Anthy imports; the items of other
// blocks left out. An entry is a reading, the item's first reading field in
// hiragana (kana.h, its blanks left out: ﾔﾏﾀﾞ ﾀﾛｳ gives やまだたろう), and a
// word, the item's first other field as decoded. An item that gives no
// entry the format can hold is left out and told, never dropped unsaid; so
// is an item written without some of its fields. Each format's rules are
// drawn in export_dictionary.cpp.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/export_items.h"
#include "capture/export_writer.h"

namespace velna::tools {

enum class DictionaryFormat { Mozc, MsIme, Skk, Anthy };

// The parts of speech an entry may be given, by the names Mozc and
// Microsoft IME show: 名詞 (a noun, the default), 固有名詞, 人名, 地名.
enum class PartOfSpeech { Noun, ProperNoun, PersonName, PlaceName };

// "名詞", "固有名詞", "人名" or "地名"; none for any other name.
[[nodiscard]] std::optional<PartOfSpeech> partOfSpeechOf(std::string_view name);
// The name --pos takes for `part` ("名詞" for Noun).
[[nodiscard]] std::string_view partOfSpeechName(PartOfSpeech part);
// False where the format has no such part: SKK's dictionaries hold none,
// Anthy has no 固有名詞.
[[nodiscard]] bool holdsPartOfSpeech(DictionaryFormat format, PartOfSpeech part);

// SKK's entries are sorted before they are written, so they are held: at
// most this many words (far more than an organizer holds); the items past
// them are left out and told.
inline constexpr std::size_t kSkkWords = 65536;

class DictionaryExport final : public ItemExport {
 public:
  // Told, in the order of the items, each item left out or written in part:
  // "dictionary item N (TEXT): left out: it has no reading", TEXT its fields
  // joined by " | " through shownText (base/text/shown_text.h).
  using Note = std::function<void(std::string_view)>;

  // `out` must outlive the export; `note` may be empty (the items are then
  // only counted).
  DictionaryExport(ExportWriter& out, DictionaryFormat format, PartOfSpeech part, Note note);
  // Hands over an unfinished item and writes what waits for the end (SKK's
  // sorted entries). Call once, after the decoding.
  void finish();
  // The items left out or written in part so far.
  [[nodiscard]] long leftOut() const { return leftOut_; }

 protected:
  void item(const ExportItem& item) override;

 private:
  void tell(const ExportItem& item, std::string_view what);
  // False when SKK holds kSkkWords other words already.
  bool write(const std::string& reading, const std::string& word);

  ExportWriter& out_;
  const DictionaryFormat format_;
  const PartOfSpeech part_;
  const Note note_;
  long leftOut_ = 0;
  // SKK: the words of each reading, in the order of the items.
  std::map<std::string, std::vector<std::string>> skkWords_;
  std::set<std::pair<std::string, std::string>> skkHeld_;  // reading and word
};

}  // namespace velna::tools
