/*
 * Turns the record handlers' events into listing text appended to one file. fieldStarted decides
 * whether the characters that follow are shown, and both character events meet in fieldCharacters,
 * which converts the tokens. Write failures aren't returned by these events; they stay in file_,
 * where failure() finds them.
 */
#include "backup/listing_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <string>

#include "base/text/texts.h"
#include "link/link_protocol.h"

namespace velna {

std::optional<FileIoFailure> ListingFile::create(const std::string& path,
                                                 const std::string& shownName) {
  return file_.create(path, shownName);
}

void ListingFile::writeHeaderLine() { writeLine(texts::kListingHeader); }

void ListingFile::close() { file_.close(); }

void ListingFile::writeItemEnd(bool marked) {
  // The 4 covers two CR LF pairs, one for each possible line.
  constexpr std::size_t kMost = texts::kMarkLine.size() + texts::kItemEndLine.size() + 4;
  file_.appendWritten<kMost>([marked](char* out) {
    const auto line = [&out](std::string_view text) {
      out = std::copy(text.begin(), text.end(), out);
      out = std::copy(kLineEnd.begin(), kLineEnd.end(), out);
    };
    if (marked) line(texts::kMarkLine);
    line(texts::kItemEndLine);
    return out;
  });
}

void ListingFile::blockOpened(const BlockStart& block) {
  // Comes before the heading test, so a block without a heading, such as the calendar, still gets
  // its line end.
  endLine();
  if (!block.heading.empty()) writeLine(block.heading);
}

void ListingFile::fieldStarted(FieldKind kind, bool listed) {
  listed_ = listed;
  if (kind == FieldKind::Reading) writeText(texts::kReadingPrefix);
}

void ListingFile::fieldCharacter(std::string_view high, std::string_view low) {
  const std::string tokens = std::string(high) + std::string(low);
  // A single-byte character leaves the second value unused, as doubleByte is then false.
  const std::int16_t values[] = {static_cast<std::int16_t>(hexValue(tokens.substr(0, 2))),
                                 static_cast<std::int16_t>(hexValue(tokens.substr(2)))};
  fieldCharacters(FieldRun{tokens, values, !high.empty(), false});
}

void ListingFile::fieldCharacters(const FieldRun& run) {
  // At most four bytes a character, FF characters, and the line end; four
  // places are filled for each character.
  constexpr std::size_t kMost = 4 * 0xFF + kBlankLineEnd.size() + 4;
  file_.appendWritten<kMost>([&](char* out) {
    const auto put = [&out](const ShiftJisChar& character) {
      // Copies all four places but advances by the character's size, so the next character
      // overwrites the surplus.
      std::memcpy(out, character.places().data(), 4);
      out += character.size();
    };
    const std::string_view tokens = run.tokens;
    const std::int16_t* const values = run.values;
    if (run.doubleByte) {
      for (std::size_t at = 0; at + 4 <= tokens.size(); at += 4) {
        // Two characters make a token, so at 4 gives values + 2, the second character's high
        // token.
        const std::int16_t* const pair = values + at / 2;
        put(CharConverter::convertPair(Token(tokens[at], tokens[at + 1]), pair[0],
                                       Token(tokens[at + 2], tokens[at + 3]), pair[1]));
      }
    } else if (listed_) {
      for (std::size_t at = 0; at < tokens.size() / 2; ++at) {
        put(CharConverter::convertTokenValue(values[at]));
      }
    }
    // Outside the listed_ test: a hidden field still ends its line.
    if (run.endsLine) out = std::copy(kBlankLineEnd.begin(), kBlankLineEnd.end(), out);
    return out;
  });
}

}  // namespace velna
