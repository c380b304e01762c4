#include "backup/listing_file.h"

#include <cstddef>

#include "base/text/texts.h"
#include "link/link_protocol.h"

namespace velna {

std::optional<FileIoFailure> ListingFile::create(const std::string& path,
                                                 const std::string& shownName) {
  return file_.create(path, shownName);
}

void ListingFile::writeHeaderLine() { writeLine(texts::kListingHeader); }

void ListingFile::close() { file_.close(); }

void ListingFile::blockOpened(const BlockStart& block) {
  endLine();
  if (!block.heading.empty()) writeLine(block.heading);
}

void ListingFile::fieldStarted(FieldKind kind, bool listed) {
  listed_ = listed;
  if (kind == FieldKind::Reading) writeText(texts::kReadingPrefix);
}

void ListingFile::fieldCharacter(std::string_view high, std::string_view low) {
  fieldCharacters(std::string(high) + std::string(low), !high.empty());
}

void ListingFile::fieldCharacters(std::string_view tokens, bool doubleByte) {
  if (doubleByte) {
    for (std::size_t at = 0; at + 4 <= tokens.size(); at += 4) {
      const Token high(tokens[at], tokens[at + 1]);
      const Token low(tokens[at + 2], tokens[at + 3]);
      writeText(CharConverter::convertPair(high, hexValue(high), low, hexValue(low)));
    }
    return;
  }
  if (!listed_) return;
  for (std::size_t at = 0; at + 2 <= tokens.size(); at += 2) {
    writeText(CharConverter::convertTokenValue(hexValue(Token(tokens[at], tokens[at + 1]))));
  }
}

}  // namespace velna
