// The readable listing of one backup: NAME.MON, Shift-JIS, CR LF line ends,
// only ever appended to; written as a listener of the record handlers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/files/program_file.h"
#include "base/text/texts.h"
#include "backup/char_converter.h"
#include "backup/receive_listener.h"

namespace velna {

class ListingFile final : public ReceiveListener {
 public:
  // `files` must outlive this object.
  explicit ListingFile(FileSystem& files) : file_(files) { failuresIn(file_.failure()); }

  // Creates or empties the file; returns a refusal (reported under
  // `shownName` when given, see ProgramFile::create).
  [[nodiscard]] std::optional<FileIoFailure> create(const std::string& path,
                                                    const std::string& shownName = {});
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
  void writeItemEnd(bool marked);
  // Writes out the buffer and closes; does nothing when not open.
  void close();
  // The file underneath, for finishing it (ProgramFile::finish).
  [[nodiscard]] ProgramFile& file() { return file_; }

  // As a listener: a block's line end and heading; a reading field's prefix;
  // the characters converted (a single-byte or reading field's only when
  // listed) and the field's line end; an item's end.
  void blockOpened(const BlockStart& block) override;
  void fieldStarted(FieldKind kind, bool listed) override;
  void fieldCharacter(std::string_view high, std::string_view low) override;
  void fieldCharacters(const FieldRun& run) override;
  void fieldEnded(bool /*checksumOk*/) override {}
  void fieldRead(const WholeField& field) override {
    fieldStarted(field.kind, field.listed);
    if (!field.run.tokens.empty()) fieldCharacters(field.run);
  }
  void itemEnded(bool marked) override { writeItemEnd(marked); }
  // failure() is the file's first failure (ProgramFile::failure).

 private:
  static constexpr std::string_view kLineEnd = "\r\n";
  static constexpr std::string_view kBlankLineEnd = " \r\n";

  ProgramFile file_;
  bool listed_ = true;  // the current field's characters are shown
};

}  // namespace velna
