#include "capture/import_items.h"

#include <array>
#include <cstdio>
#include <map>
#include <set>

#include "base/text/shown_text.h"
#include "capture/kana.h"
#include "common/record_text.h"

namespace velna::tools {

namespace {

constexpr std::size_t kRecordBytes = 255;
constexpr char32_t kFullWidthFirst = 0xFF01;  // ！
constexpr char32_t kFullWidthLast = 0xFF5E;   // ～
constexpr char32_t kIdeographicSpace = 0x3000;
constexpr char32_t kHiraganaFirst = 0x3041;
constexpr char32_t kHiraganaLast = 0x3096;
constexpr char32_t kKatakanaFromHiragana = 0x60;

// The half-width form of every full-width katakana the organizer has one
// for, voiced ones as the kana and its mark: kana.h's fullWidthKatakana
// run backwards, so that the exports and build agree.
const std::map<std::string, std::string, std::less<>>& halfWidthKatakana() {
  static const std::map<std::string, std::string, std::less<>> table = [] {
    std::map<std::string, std::string, std::less<>> result;
    for (char32_t kana = 0xFF61; kana <= 0xFF9F; ++kana) {
      std::string half;
      appendUtf8(half, kana);
      result.emplace(fullWidthKatakana(half), half);
      for (const char32_t mark : {U'\uFF9E', U'\uFF9F'}) {
        std::string marked = half;
        appendUtf8(marked, mark);
        const std::string full = fullWidthKatakana(marked);
        if (utf8Length(full) == full.size()) result.emplace(full, marked);
      }
    }
    return result;
  }();
  return table;
}

// The character as a reading or single-byte field would rather hold it.
std::string fittedCharacter(FieldKind kind, std::string_view character) {
  const char32_t point = codePoint(character);
  if (point == '\n' || point == '\r' || point == '\t') return " ";
  if (kind == FieldKind::Kanji || singleByteCodeOf(character)) return std::string(character);
  if (point == kIdeographicSpace) return " ";
  if (point >= kFullWidthFirst && point <= kFullWidthLast) {
    return std::string(1, static_cast<char>(point - kFullWidthFirst + '!'));
  }
  if (kind != FieldKind::Reading) return std::string(character);
  std::string katakana;
  appendUtf8(katakana, point >= kHiraganaFirst && point <= kHiraganaLast
                           ? point + kKatakanaFromHiragana
                           : point);
  const auto& table = halfWidthKatakana();
  if (auto found = table.find(katakana); found != table.end()) return found->second;
  return std::string(character);
}

bool hasCode(FieldKind kind, std::string_view character) {
  return kind == FieldKind::Kanji ? doubleByteCodeOf(character).has_value()
                                  : singleByteCodeOf(character).has_value();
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
  std::array<char, 16> code{};
  std::snprintf(code.data(), code.size(), "U+%04X", static_cast<unsigned>(character));
  std::string shown;
  appendUtf8(shown, character);
  return showsAsItIs(shown) && character > 0x20 ? std::string(code.data()) + " '" + shown + "'"
                                                : std::string(code.data());
}

FittedField fitField(FieldKind kind, std::string_view text) {
  FittedField fitted;
  std::size_t bytes = 0;
  const std::size_t width = kind == FieldKind::Kanji ? 2 : 1;
  while (!text.empty()) {
    std::size_t length = utf8Length(text);
    if (length == 0) {
      fitted.leftOut.push_back(static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    const std::string fitting = fittedCharacter(kind, text.substr(0, length));
    text.remove_prefix(length);
    std::string_view rest = fitting;
    while (!rest.empty()) {
      const std::string_view character = rest.substr(0, utf8Length(rest));
      rest.remove_prefix(character.size());
      if (!hasCode(kind, character)) {
        fitted.leftOut.push_back(codePoint(character));
        continue;
      }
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
  if (item.fields.size() == kImportedFields) {
    note(line, who + ": " + std::string(what) + " left out (more than " +
                   std::to_string(kImportedFields) + " fields)");
    return false;
  }
  FittedField fitted = fitField(kind, text);
  if (!fitted.leftOut.empty()) {
    std::string characters;
    std::set<char32_t> said;
    for (const char32_t c : fitted.leftOut) {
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
  if (first == std::string::npos) return true;
  const std::size_t last = fitted.text.find_last_not_of(' ');
  item.fields.push_back({kind, fitted.text.substr(first, last - first + 1)});
  return true;
}

std::string itemsText(const std::vector<ImportedItem>& items, std::vector<int>& lines) {
  std::string text;
  lines.clear();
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
  put("finish", items.empty() ? 0 : items.back().line);
  return text;
}

}  // namespace velna::tools
