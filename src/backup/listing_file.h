// The readable listing of one backup: NAME.MON, Shift-JIS, CR LF line ends,
// only ever appended to.
#pragma once

#include <string>
#include <string_view>

#include "base/files/program_file.h"
#include "base/text/texts.h"
#include "backup/char_converter.h"

namespace velna {

class ListingFile {
 public:
  // `files` and `end` must outlive this object.
  ListingFile(FileSystem& files, ProgramEnd& end) : file_(files, end) {}

  // Creates or empties the file; a refusal ends the program (reported under
  // `shownName` when given, see ProgramFile::create).
  void create(const std::string& path, const std::string& shownName = {});
  // The first line: "＊＊＊＜データリスト＞＊＊＊" CR LF.
  void writeHeaderLine();
  // The text, then CR LF.
  void writeLine(std::string_view text) {
    file_.append(text);
    file_.append(kLineEnd);
  }
  // The bytes alone.
  void writeText(std::string_view bytes) { file_.append(bytes); }
  // One converted character.
  void writeText(const ShiftJisChar& character) {
    file_.append(character.places(), character.size());
  }
  // One blank, then CR LF.
  void endLine() { file_.append(kBlankLineEnd); }
  // "[ﾏｰｸ付ﾃﾞｰﾀ]" CR LF when marked, then "-----*" CR LF.
  void writeItemEnd(bool marked) {
    if (marked) writeLine(texts::kMarkLine);
    writeLine(texts::kItemEndLine);
  }
  // Writes out the buffer and closes; does nothing when not open.
  void close();
  // The file underneath, for finishing it (ProgramFile::finish).
  [[nodiscard]] ProgramFile& file() { return file_; }

 private:
  static constexpr std::string_view kLineEnd = "\r\n";
  static constexpr std::string_view kBlankLineEnd = " \r\n";

  ProgramFile file_;
};

}  // namespace velna
