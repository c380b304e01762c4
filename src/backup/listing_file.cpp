/*
 * Creates, heads and closes the listing through the ProgramFile underneath, whose buffer close
 * writes out last.
 */
#include "backup/listing_file.h"

#include "base/text/texts.h"

namespace velna {

void ListingFile::create(const std::string& path, const std::string& shownName) {
  file_.create(path, shownName);
}

void ListingFile::writeHeaderLine() { writeLine(texts::kListingHeader); }

void ListingFile::close() { file_.close(); }

}  // namespace velna
