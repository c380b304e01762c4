/*
 * Fits imported text to what an organizer field can hold and writes finished items out as the text
 * format. addField has fitField do the fitting, turns its findings into notes and stores what
 * remains; itemsText later groups the items by block and records where each line came from.
 * Fitting makes line breaks blanks, so a field stored by addField takes exactly one line of that
 * text.
 */
#include "capture/import_items.h"

#include <set>
#include <utility>

#include "base/text/shown_text.h"
#include "common/record_text.h"
#include "common/text_fitting.h"

namespace velna::tools {

namespace {

// Counted in the organizer's bytes, not in those of the UTF-8 text.
constexpr std::size_t kRecordBytes = 255;

// The character as a field of `kind` would rather hold it (text_fitting.h:
// the fitting a typed text gets, so that an import and a build of typed
// text agree); a line break or a tab a blank; a character that fits no
// way as it is, to be left out.
std::string fittedCharacter(FieldKind kind, std::string_view character) {
  const char32_t point = codePoint(character);
  if (point == '\n' || point == '\r' || point == '\t') return " ";
  FittedText fitted = fitText(kind, character);
  // A refused character goes back unchanged; fieldHolds in fitField then decides whether it stays.
  if (fitted.refusal) return std::string(character);
  return std::move(fitted.text);
}

std::string_view fieldKeyword(FieldKind kind) {
  switch (kind) {
    case FieldKind::Kanji: return "kanji";
    case FieldKind::Reading: return "reading";
    case FieldKind::SingleByte: return "single";
  }
  return "single";
}

}  // namespace

std::string describeCharacter(char32_t character) {
  const std::string code = unicodeCode(character);
  std::string shown;
  appendUtf8(shown, character);
  // A blank gets its code alone, as quotes around it would show nothing.
  return showsAsItIs(shown) && character > 0x20 ? code + " '" + shown + "'" : code;
}

ImportedText fitField(FieldKind kind, std::string_view text) {
  ImportedText fitted;
  std::size_t bytes = 0;
  const std::size_t width = kind == FieldKind::Kanji ? 2 : 1;
  while (!text.empty()) {
    std::size_t length = utf8Length(text);
    // A byte that begins no readable UTF-8 character is put down by its own value and stepped over
    // singly, so the loop always moves on.
    if (length == 0) {
      fitted.leftOut.push_back(static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    const std::string fitting = fittedCharacter(kind, text.substr(0, length));
    text.remove_prefix(length);
    std::string_view rest = fitting;
    // One character can become several: "が" in a reading field turns into "ｶﾞ", two characters of
    // one byte each.
    while (!rest.empty()) {
      const std::string_view character = rest.substr(0, utf8Length(rest));
      rest.remove_prefix(character.size());
      // Tested before the room is, so a character without a code takes no bytes and cannot cause a
      // cut.
      if (!fieldHolds(kind, character)) {
        fitted.leftOut.push_back(codePoint(character));
        continue;
      }
      // A kanji field takes 127 characters (254 bytes), as the 128th would need 256; the other
      // kinds take 255. Nothing after the cut is looked at, so its characters are not in leftOut.
      if (bytes + width > kRecordBytes) {
        fitted.cut = true;
        return fitted;
      }
      bytes += width;
      fitted.text += character;
    }
  }
  return fitted;
}

bool addField(ImportedItem& item, FieldKind kind, std::string_view text, std::string_view what,
              const std::string& who, int line, const ImportNote& note) {
  // Comes before the fitting, so a full item gives false even for a blank text.
  if (item.fields.size() == kImportedFields) {
    note(line, who + ": " + std::string(what) + " left out (more than " +
                   std::to_string(kImportedFields) + " fields)");
    return false;
  }
  ImportedText fitted = fitField(kind, text);
  if (!fitted.leftOut.empty()) {
    std::string characters;
    std::set<char32_t> said;
    for (const char32_t c : fitted.leftOut) {
      // Names each character once, in order of first appearance, however often it was left out.
      if (!said.insert(c).second) continue;
      if (!characters.empty()) characters += ", ";
      characters += describeCharacter(c);
    }
    note(line,
         who + ": " + std::string(what) + ": " + characters + " left out (no organizer code)");
  }
  if (fitted.cut) {
    note(line, who + ": " + std::string(what) + ": cut after " + shownText(fitted.text) +
                   " (a field holds " + std::to_string(kRecordBytes) + " bytes)");
  }
  std::size_t first = fitted.text.find_first_not_of(' ');
  // True although nothing is stored: the result tells only that the item had room. Blanks at both
  // ends are trimmed, so no stored field is empty.
  if (first == std::string::npos) return true;
  const std::size_t last = fitted.text.find_last_not_of(' ');
  item.fields.push_back({kind, fitted.text.substr(first, last - first + 1)});
  return true;
}

EncodeError grammarRefusal(const ContentLineReader& reader) {
  return EncodeError{reader.problemLine(), reader.problem()};
}

std::optional<EncodeError> addComponentLine(std::vector<ContentLine>& component, ContentLine&& line,
                                            std::string_view what) {
  // The line that began the component counts too. The test precedes the move, and a full component
  // has a front() to name.
  if (component.size() == kComponentLines) {
    return EncodeError{line.line, "the " + std::string(what) + " of line " +
                                      std::to_string(component.front().line) + " holds more than " +
                                      std::to_string(kComponentLines) + " lines"};
  }
  component.push_back(std::move(line));
  return std::nullopt;
}

std::string itemsText(const std::vector<ImportedItem>& items, std::vector<int>& lines) {
  std::string text;
  lines.clear();
  // The one place that adds to either output, which keeps line n of the text at lines[n - 1].
  const auto put = [&](std::string line, int from) {
    text += line;
    text += '\n';
    lines.push_back(from);
  };
  for (const ModeRow& row : kModeTable) {
    bool opened = false;
    for (const ImportedItem& item : items) {
      if (item.mode != row.mode) continue;
      if (!opened) put("[" + std::string(modeName(row.mode)) + "]", item.line);
      opened = true;
      for (const ItemField& field : item.fields) {
        put(std::string(fieldKeyword(field.kind)) + ": " + field.text, item.line);
      }
      put(item.marked ? "end marked" : "end", item.line);
    }
  }
  // Takes the line of the last item read, whatever its block, or 0 without items.
  put("finish", items.empty() ? 0 : items.back().line);
  return text;
}

}  // namespace velna::tools
