#include "backup/listing_file.h"

#include "shell/texts.h"

namespace velna {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBlankLineEnd = " \r\n";
}  // namespace

void ListingFile::create(const std::string& path, const std::string& shownName) {
  file_.create(path, shownName);
}

void ListingFile::writeHeaderLine() { writeLine(texts::kListingHeader); }

void ListingFile::writeLine(std::string_view text) {
  file_.append(text);
  file_.append(kLineEnd);
}

void ListingFile::endLine() { file_.append(kBlankLineEnd); }

void ListingFile::writeItemEnd(bool marked) {
  if (marked) writeLine(texts::kMarkLine);
  writeLine(texts::kItemEndLine);
}

void ListingFile::close() { file_.close(); }

}  // namespace velna
