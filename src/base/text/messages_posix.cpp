// The catalogue through glibc's gettext.
#include <libintl.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "base/text/messages.h"
#include "base/text/messages_lookup.h"

namespace velna {

namespace {

constexpr const char* kDomain = "velna";
// The codeset gettext hands the translations over in: the program's own.
constexpr const char* kInsideCodeset = "CP932";

// PREFIX/share/locale for a program in PREFIX/bin; empty when the
// program's file cannot be read.
std::filesystem::path besideProgram() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || self.empty()) return {};
  return self.parent_path().parent_path() / "share" / "locale";
}

}  // namespace

void openMessages() {
  const std::filesystem::path beside = besideProgram();
  std::error_code error;
  if (!beside.empty() && std::filesystem::is_directory(beside, error)) {
    bindtextdomain(kDomain, beside.c_str());
  }
  bind_textdomain_codeset(kDomain, kInsideCodeset);
  textdomain(kDomain);
}

// gettext hands back the very msgid it was given when it has no
// translation.
std::optional<std::string> translationOf(std::string_view english) {
  const std::string id(english);
  const char* found = dgettext(kDomain, id.c_str());
  if (found == id.c_str()) return std::nullopt;
  return std::string(found);
}

std::optional<std::string> translationOf(std::string_view singular, std::string_view plural,
                                         unsigned long count) {
  const std::string one(singular);
  const std::string many(plural);
  const char* found = dngettext(kDomain, one.c_str(), many.c_str(), count);
  if (found == one.c_str() || found == many.c_str()) return std::nullopt;
  return std::string(found);
}

}  // namespace velna
