// The catalogue built into the program (messages_catalogue.h), chosen by
// LANGUAGE when it is set, else by the user's UI language.
#include <windows.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/text/codeset_converter.h"
#include "base/text/messages.h"
#include "base/text/messages_catalogue.h"
#include "base/text/messages_lookup.h"

namespace velna {

namespace {

// The Japanese messages in Shift-JIS, by msgid; empty for English.
std::unordered_map<std::string_view, std::string>& catalogue() {
  static std::unordered_map<std::string_view, std::string> messages;
  return messages;
}

// Whether the user asks for Japanese: the first language of LANGUAGE
// ("ja:en") when it is set and not empty, else the UI language.
bool japaneseAsked() {
  const char* languages = std::getenv("LANGUAGE");
  if (languages != nullptr && *languages != '\0') {
    return std::string_view(languages).starts_with("ja");
  }
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE;
}

}  // namespace

void openMessages() {
  auto& messages = catalogue();
  messages.clear();
  if (!japaneseAsked()) return;
  CodesetConverter toInside("CP932", "UTF-8");
  for (std::size_t i = 0; i < kJapaneseCatalogueSize; ++i) {
    const CatalogueEntry& entry = kJapaneseCatalogue[i];
    if (auto text = toInside.convertAll(entry.japanese)) messages.emplace(entry.english, std::move(*text));
  }
}

std::optional<std::string> translationOf(std::string_view english) {
  const auto& messages = catalogue();
  const auto entry = messages.find(english);
  if (entry == messages.end()) return std::nullopt;
  return entry->second;
}

// Japanese has one form for every count.
std::optional<std::string> translationOf(std::string_view singular, std::string_view /*plural*/,
                                         unsigned long /*count*/) {
  return translationOf(singular);
}

}  // namespace velna
