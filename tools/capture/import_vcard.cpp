/*
 * Turns the text of a vCard file into organizer items in one pass. readVcards gathers the lines
 * from one BEGIN:VCARD up to its END:VCARD in a vector, then hands that card to a CardReader of
 * its own. The reader first takes name, reading and company, which need a look at the whole card,
 * and then goes through the lines in file order for the repeatable properties. What is left out
 * goes to the note callback and reading goes on; a fault in the card structure sets the refusal
 * and ends the pass at once.
 */
#include "capture/import_vcard.h"

#include <algorithm>
#include <array>

#include "base/text/shown_text.h"
#include "capture/content_line_writer.h"
#include "capture/content_lines.h"

namespace velna::tools {

namespace {

constexpr std::string_view kPostalSign = "〒";
constexpr std::string_view kCompanySeparator = "\u3000";

// Properties read into the item (or of the card's frame) that no note names.
constexpr std::array<std::string_view, 20> kRead{"BEGIN",
                                                 "END",
                                                 "VERSION",
                                                 "FN",
                                                 "N",
                                                 "X-PHONETIC-LAST-NAME",
                                                 "X-PHONETIC-FIRST-NAME",
                                                 "SORT-STRING",
                                                 "SOUND",
                                                 "TEL",
                                                 "ADR",
                                                 "ORG",
                                                 "TITLE",
                                                 "NOTE",
                                                 "EMAIL",
                                                 "CATEGORIES",
                                                 "PRODID",
                                                 "REV",
                                                 "UID",
                                                 "KIND"};

bool isRead(std::string_view name) {
  return std::find(kRead.begin(), kRead.end(), name) != kRead.end();
}

// The first line of the card named `name`, or null.
const ContentLine* first(const std::vector<ContentLine>& card, std::string_view name) {
  // A line that could not be decoded is passed over, so a later line of the same name can stand in
  // for it; readProperty still notes the bad one. The pointer points into `card` and holds only
  // while that vector is unchanged.
  for (const ContentLine& line : card) {
    if (line.name == name && !line.undecodable) return &line;
  }
  return nullptr;
}

// The line of the first of the two properties the card has; its first line
// when it has neither.
int lineOf(const std::vector<ContentLine>& card, std::string_view name, std::string_view other) {
  if (const ContentLine* line = first(card, name)) return line->line;
  if (const ContentLine* line = first(card, other)) return line->line;
  // The front is there because readVcards puts the BEGIN line into a card before anything else.
  return card.front().line;
}

// Trailing parts may be missing from a value: "N:山田" has no part 1, which reads as empty here.
std::string part(const std::vector<std::string>& parts, std::size_t index) {
  return index < parts.size() ? parts[index] : std::string();
}

// Two parts with a blank between them, or the one that is not empty.
std::string joined(const std::string& a, const std::string& b, std::string_view blank = " ") {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + std::string(blank) + b;
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

std::string nameOf(const std::vector<ContentLine>& card) {
  if (const ContentLine* fn = first(card, "FN")) {
    // An FN that is there but empty does not count, and N is tried next: "山田;太郎;;;" gives "山田 太郎".
    std::string name = unescapedText(fn->value);
    if (!name.empty()) return name;
  }
  if (const ContentLine* n = first(card, "N")) {
    const std::vector<std::string> parts = valueParts(n->value, ';');
    return joined(part(parts, 0), part(parts, 1));
  }
  return {};
}

std::string readingOf(const std::vector<ContentLine>& card) {
  const ContentLine* last = first(card, "X-PHONETIC-LAST-NAME");
  const ContentLine* given = first(card, "X-PHONETIC-FIRST-NAME");
  // One of the two is enough, and their presence decides, not their text: once either line is
  // there, the later sources are not looked at.
  if (last || given) {
    return joined(last ? unescapedText(last->value) : "", given ? unescapedText(given->value) : "");
  }
  if (const ContentLine* sort = first(card, "SORT-STRING")) return unescapedText(sort->value);
  if (const ContentLine* n = first(card, "N")) {
    // SORT-AS="やまだ,たろう": one quoted value, its parts between commas.
    std::vector<std::string> sortAs;
    for (const std::string& value : n->parameter("SORT-AS")) {
      // The pieces of several values run on into one list, so the two readings give the same pair
      // whether they come in one value or in two.
      for (std::string& piece : valueParts(value, ',')) sortAs.push_back(std::move(piece));
    }
    if (!sortAs.empty()) return joined(part(sortAs, 0), part(sortAs, 1));
  }
  // first() will not do here: it would stop at the first SOUND whatever its TYPE, while the
  // reading may stand in a later one.
  for (const ContentLine& line : card) {
    if (line.name == "SOUND" && line.hasParameter("TYPE", "X-IRMC-N") && !line.undecodable) {
      const std::vector<std::string> parts = valueParts(line.value, ';');
      return joined(part(parts, 0), part(parts, 1));
    }
  }
  return {};
}

// ORG's parts and TITLE, U+3000 between them.
std::string companyOf(const std::vector<ContentLine>& card) {
  std::string company;
  if (const ContentLine* org = first(card, "ORG")) {
    for (const std::string& unit : valueParts(org->value, ';')) {
      // Empty units leave no doubled separator, since joined() gives back the other side alone.
      company = joined(company, unit, kCompanySeparator);
    }
  }
  if (const ContentLine* title = first(card, "TITLE")) {
    company = joined(company, unescapedText(title->value), kCompanySeparator);
  }
  return company;
}

// A number's text: a tel: URI's number, "FAX" before a fax.
std::string numberOf(const ContentLine& line) {
  std::string number = unescapedText(line.value);
  // The prefix goes before "FAX" is put in front, as it is looked for only at the start:
  // "tel:0312345678" with TYPE FAX becomes "FAX0312345678".
  if (startsCaseless(number, "tel:")) number.erase(0, 4);
  if (line.hasParameter("TYPE", "FAX")) number = "FAX" + number;
  return number;
}

// Region, locality, street and extended address, as a Japanese address is
// written; a blank between two parts only where one is ASCII.
std::string addressOf(const std::vector<std::string>& parts) {
  std::string address;
  // ADR runs from small to large (1 extended address, 2 street, 3 locality, 4 region), so it is
  // read backwards. ";;1-2-3;千代田区;東京都" gives "東京都千代田区 1-2-3": no blank between the first two, one
  // before the ASCII street.
  for (const std::size_t index : {4u, 3u, 2u, 1u}) {
    const std::string piece = part(parts, index);
    if (piece.empty()) continue;
    address = address.empty()
                  ? piece
                  : joined(address, piece, isAscii(piece) || isAscii(address) ? " " : "");
  }
  return address;
}

// Reads one card; `number` is its place in the file, from 1. The note callback is held by
// reference and must outlive the reader.
class CardReader {
 public:
  CardReader(const ImportNote& note, int number) : note_(note), number_(number) {}

  // The item of `card`; none when nothing of it is left.
  std::optional<ImportedItem> item(const std::vector<ContentLine>& card) {
    ImportedItem item;
    item.line = card.front().line;
    const std::string name = nameOf(card);
    // Set before the first add(), because every note about this card begins with it, as in "card 2
    // (山田)".
    who_ = "card " + std::to_string(number_) + (name.empty() ? "" : " (" + shownText(name) + ")");
    // An ORG line makes a business card even when its value is empty; one that could not be
    // decoded does not.
    const bool business = first(card, "ORG") != nullptr;
    item.mode = business ? OrganizerMode::BusinessCards : OrganizerMode::Telephone;
    add(item, FieldKind::Kanji, name, "FN", lineOf(card, "FN", "N"));
    add(item, FieldKind::Reading, readingOf(card), "reading",
        lineOf(card, "X-PHONETIC-LAST-NAME", "SORT-STRING"));
    if (business) add(item, FieldKind::Kanji, companyOf(card), "ORG", lineOf(card, "ORG", "TITLE"));
    for (const ContentLine& line : card) readProperty(item, line);
    // A mark alone does not keep an item: a card with nothing but CATEGORIES is dropped here.
    if (item.fields.empty()) {
      note_(item.line, who_ + ": left out (nothing in it that the organizer holds)");
      return std::nullopt;
    }
    return item;
  }

 private:
  void add(ImportedItem& item, FieldKind kind, std::string_view text, std::string_view what,
           int line) {
    // Empty text makes neither a field nor a note, so callers pass on what they found without a
    // test.
    if (!text.empty()) (void)addField(item, kind, text, what, who_, line, note_);
  }

  void leftOut(const ContentLine& line, std::string_view why) {
    note_(line.line, who_ + ": " + line.name + " left out" +
                         (why.empty() ? std::string() : " (" + std::string(why) + ")"));
  }

  void readProperty(ImportedItem& item, const ContentLine& line) {
    // These two tests come before any name is looked at, so that no TEL, EMAIL, ADR or NOTE field
    // is made from a damaged or shortened value.
    if (line.undecodable) return leftOut(line, *line.undecodable);
    if (line.cut)
      return leftOut(line, "longer than " + std::to_string(kLongestContentLine) + " bytes");
    if (line.name == "TEL")
      return add(item, FieldKind::SingleByte, numberOf(line), "TEL", line.line);
    if (line.name == "EMAIL")
      return add(item, FieldKind::SingleByte, unescapedText(line.value), "EMAIL", line.line);
    if (line.name == "ADR") return readAddress(item, line);
    if (line.name == "NOTE") {
      // Unescaped before the split, so that a line break written as an escape also starts a new
      // field.
      for (const std::string& text : valueParts(unescapedText(line.value), '\n')) {
        add(item, FieldKind::Kanji, text, "NOTE", line.line);
      }
      return;
    }
    if (line.name == "CATEGORIES") return readCategories(item, line);
    // SOUND is in kRead, so without this line one of another TYPE would vanish without a note.
    if (line.name == "SOUND" && !line.hasParameter("TYPE", "X-IRMC-N")) return leftOut(line, "");
    if (!isRead(line.name)) leftOut(line, "");
  }

  void readAddress(ImportedItem& item, const ContentLine& line) {
    const std::vector<std::string> parts = valueParts(line.value, ';');
    const std::string code = part(parts, 5);
    if (!code.empty())
      add(item, FieldKind::SingleByte, std::string(kPostalSign) + code, "ADR", line.line);
    add(item, FieldKind::Kanji, addressOf(parts), "ADR", line.line);
    // Only these two parts are lost, so the note names them and not the whole property.
    if (!part(parts, 0).empty() || !part(parts, 6).empty()) {
      note_(line.line, who_ + ": ADR: its post office box and country left out");
    }
  }

  void readCategories(ImportedItem& item, const ContentLine& line) {
    bool others = false;
    for (const std::string& category : valueParts(line.value, ',')) {
      if (category == kMarkedCategory) {
        // Set and never cleared, so the marking category counts wherever it stands among others or
        // on several CATEGORIES lines.
        item.marked = true;
      } else {
        others = true;
      }
    }
    if (others) leftOut(line, "all but " + std::string(kMarkedCategory));
  }

  const ImportNote& note_;
  int number_;
  std::string who_;
};

// BEGIN or END of anything but VCARD is no frame: inside a card it is gathered like any other
// line.
bool isFrame(const ContentLine& line, std::string_view name) {
  return line.name == name && equalCaseless(line.value, "VCARD");
}

EncodeError refusal(int line, std::string reason) { return EncodeError{line, std::move(reason)}; }

}  // namespace

ImportRead readVcards(std::string_view text, const ImportNote& note) {
  ImportRead read;
  ContentLineReader reader(text);
  std::vector<ContentLine> card;
  ContentLine line;
  int cards = 0;
  for (;;) {
    const ContentLineReader::Status status = reader.next(line);
    if (status == ContentLineReader::Status::Refused) {
      read.refusal = grammarRefusal(reader);
      return read;
    }
    if (status == ContentLineReader::Status::End) break;
    if (isFrame(line, "BEGIN")) {
      // A card being gathered holds at least its BEGIN line, so an empty vector means that the
      // reader stands between cards.
      if (!card.empty()) {
        read.refusal = refusal(
            line.line, "a card inside the card of line " + std::to_string(card.front().line));
        return read;
      }
      card.push_back(std::move(line));
      continue;
    }
    // An END:VCARD without its BEGIN is refused here too, as this test comes before the one for
    // END.
    if (card.empty()) {
      read.refusal = refusal(line.line, line.name + " stands outside a card (BEGIN:VCARD)");
      return read;
    }
    if (isFrame(line, "END")) {
      // Counted even when the card gives no item, so the numbers in the notes match the file, and
      // a file whose cards were all left out is not refused below as having none.
      if (std::optional<ImportedItem> item = CardReader(note, ++cards).item(card)) {
        read.items.push_back(std::move(*item));
      }
      card.clear();
      continue;
    }
    // Items of earlier cards stay in `read` when a later line refuses the file, so a caller has to
    // look at the refusal and not only at the items.
    if ((read.refusal = addComponentLine(card, std::move(line), "card"))) return read;
  }
  if (!card.empty()) {
    read.refusal = refusal(card.front().line, "the card has no END:VCARD");
  } else if (cards == 0) {
    read.refusal = refusal(1, "no card (BEGIN:VCARD) in it");
  }
  return read;
}

}  // namespace velna::tools
