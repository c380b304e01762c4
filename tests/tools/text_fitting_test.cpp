// Text typed with an input method or on a phone, fitted to the organizer's
// fields: what the capture holds, and what build tells, through the text
// format and the JSON form alike.
#include "common/text_fitting.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_build.h"
#include "common/record_text.h"
#include "support/fakes.h"

namespace velna::tools {
namespace {

// An empty `held` marks a row as refused, so a text that properly encodes to no bytes cannot be
// put in this table.
struct Row {
  std::string_view text;
  FieldKind kind;
  std::vector<int> held;  // the field record's data; none when refused
  std::string_view note;  // the change told, or the refusal's reason; "" for none
};

const Row kRows[] = {
    {"サトウ ハナコ", FieldKind::Reading, {0xBB, 0xC4, 0xB3, 0x20, 0xCA, 0xC5, 0xBA},
     "'サトウ ハナコ' → 'ｻﾄｳ ﾊﾅｺ'"},
    {"さとう　はなこ", FieldKind::Reading, {0xBB, 0xC4, 0xB3, 0x20, 0xCA, 0xC5, 0xBA},
     "'さとう　はなこ' → 'ｻﾄｳ ﾊﾅｺ'"},
    {"がぱゔヴ", FieldKind::Reading, {0xB6, 0xDE, 0xCA, 0xDF, 0xB3, 0xDE, 0xB3, 0xDE},
     "'がぱゔヴ' → 'ｶﾞﾊﾟｳﾞｳﾞ'"},
    // The voicing mark as a combining character, as some systems write が.
    {"か\u3099", FieldKind::Reading, {0xB6, 0xDE}, "'か\u3099' → 'ｶﾞ'"},
    {"ぁっゃー、。「」・", FieldKind::Reading, {0xA7, 0xAF, 0xAC, 0xB0, 0xA4, 0xA1, 0xA2, 0xA3, 0xA5},
     "'ぁっゃー、。「」・' → 'ｧｯｬｰ､｡｢｣･'"},
    {"ｻﾄｳ", FieldKind::Reading, {0xBB, 0xC4, 0xB3}, ""},
    {"ヵヶ", FieldKind::Reading, {0xFC, 0xFD}, ""},
    {"０４５－６８１－２２３０", FieldKind::SingleByte,
     {0x30, 0x34, 0x35, 0x2D, 0x36, 0x38, 0x31, 0x2D, 0x32, 0x32, 0x33, 0x30},
     "'０４５－６８１－２２３０' → '045-681-2230'"},
    {"ＡＢＣ　Ｄ", FieldKind::SingleByte, {0x41, 0x42, 0x43, 0x20, 0x44}, "'ＡＢＣ　Ｄ' → 'ABC D'"},
    {"０３", FieldKind::Reading, {0x30, 0x33}, "'０３' → '03'"},
    {"ＡＢＣ商事　", FieldKind::Kanji,
     {0x23, 0x41, 0x23, 0x42, 0x23, 0x43, 0x3E, 0x26, 0x3B, 0x76, 0x21, 0x21}, ""},
    {"＿", FieldKind::SingleByte, {},
     "character '＿' (U+FF3F) has no organizer code in a single-byte field"},
    {"サ", FieldKind::SingleByte, {}, "character 'サ' (U+30B5) has no organizer code in a single-byte field"},
    {"ゐ", FieldKind::Reading, {}, "character 'ゐ' (U+3090) has no organizer code in a reading field"},
    {"ヱ", FieldKind::Reading, {}, "character 'ヱ' (U+30F1) has no organizer code in a reading field"},
    {"漢", FieldKind::Reading, {}, "character '漢' (U+6F22) has no organizer code in a reading field"},
    {"花😀", FieldKind::Kanji, {},
     "character '😀' (U+1F600) has no organizer code in a double-byte field"},
};

std::string_view keyword(FieldKind kind) {
  switch (kind) {
    case FieldKind::Kanji: return "kanji";
    case FieldKind::Reading: return "reading";
    case FieldKind::SingleByte: return "single";
  }
  return "";
}

// The two forms name the kinds differently (kanji and double-byte, single and single-byte), so a
// kind added to FieldKind needs a name here and in keyword().
std::string_view jsonKind(FieldKind kind) {
  switch (kind) {
    case FieldKind::Kanji: return "double-byte";
    case FieldKind::Reading: return "reading";
    case FieldKind::SingleByte: return "single-byte";
  }
  return "";
}

// The capture of one telephone item holding the field, ended as build ends
// it.
std::string captureOf(const Row& row) {
  // CR LF stands between records, with none after the last. The texts of both tests give no
  // transfer end, so the last record is the one the build adds itself.
  return buildRecord(0x00, 0x02, {0x00}) + "\r\n" +
         buildRecord(firstAttributeOf(row.kind), 0x00, row.held) + "\r\n" +
         buildRecord(0x00, 0x01, {}) + "\r\n" + buildRecord(0x00, 0xFF, {});
}

struct Built {
  BuildResult result;
  std::string capture;
  std::vector<std::string> notes;
};

// Each call has its own file system, so the capture of an earlier row cannot be mistaken for this
// one's. The name does not pick the reader: no format is given, and buildCapture recognises it by
// the content.
Built build(const std::string& name, const std::string& text) {
  testing::MemoryFileSystem files;
  files.put(name, text);
  Built built;
  BuildOptions options;
  options.fitted = [&](const FittedField& field) {
    EXPECT_EQ(field.item, "item 1 of [telephone]");
    built.notes.push_back(changeText(field.given, field.fitted));
  };
  built.result = buildCapture(files, name, "T.VEL", options);
  if (files.exists("T.VEL")) built.capture = files.content("T.VEL");
  return built;
}

// The assertions end only this function, so a failing row does not keep the rows after it from
// being tried.
void expectRow(const Row& row, const Built& built, std::string_view path) {
  const std::string what = std::string(path) + ": " + std::string(row.text);
  if (row.held.empty()) {
    ASSERT_TRUE(built.result.refusal) << what;
    EXPECT_TRUE(built.result.refusal->reason.starts_with("item 1 of [telephone]: " + std::string(row.note)))
        << what << ": " << built.result.refusal->reason;
    EXPECT_EQ(built.capture, "") << what;
    return;
  }
  ASSERT_FALSE(built.result.refusal) << what << ": " << built.result.refusal->reason;
  EXPECT_EQ(built.capture, captureOf(row)) << what;
  const std::vector<std::string> expected =
      row.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(row.note)};
  // The whole list is compared because a named file is read twice: a change told in both passes
  // would show as two equal notes.
  EXPECT_EQ(built.notes, expected) << what;
}

TEST(TextFitting, InputMethodTextThroughTheTextFormat) {
  for (const Row& row : kRows) {
    const std::string text =
        "[telephone]\n" + std::string(keyword(row.kind)) + ": " + std::string(row.text) + "\nend\n";
    expectRow(row, build("T.txt", text), "text");
  }
}

TEST(TextFitting, InputMethodTextThroughTheJsonForm) {
  for (const Row& row : kRows) {
    // The row's text goes between the quotes as it is, so a row with a quote, a backslash or a
    // control character would break the document instead of testing the fitting.
    const std::string json =
        R"({"format":"velna-capture","version":1,"blocks":[{"kind":"telephone","items":[{"fields":[)"
        R"({"kind":")" + std::string(jsonKind(row.kind)) + R"(","text":")" + std::string(row.text) +
        R"("}]}]}]})";
    expectRow(row, build("T.json", json), "json");
  }
}

TEST(TextFitting, EachChangeIsTheCharacterWhereItStood) {
  const FittedText fit = fitText(FieldKind::Reading, "aがー");
  ASSERT_FALSE(fit.refusal);
  EXPECT_EQ(fit.text, "aｶﾞｰ");
  ASSERT_EQ(fit.changes.size(), 2u);
  // `at` counts characters of the given text, not bytes or fitted characters: ー is at 2 although が
  // before it takes three bytes in UTF-8 and becomes two characters.
  EXPECT_EQ(fit.changes[0].at, 1u);
  EXPECT_EQ(fit.changes[0].from, "が");
  EXPECT_EQ(fit.changes[0].to, "ｶﾞ");
  EXPECT_EQ(fit.changes[1].at, 2u);
  EXPECT_EQ(fit.changes[1].to, "ｰ");

  // The first character fits and the second does not; the refusal still leaves `text` empty, not
  // the part already fitted.
  const FittedText refused = fitText(FieldKind::Reading, "ｱゑ");
  ASSERT_TRUE(refused.refusal);
  EXPECT_EQ(refused.refusal->at, 1u);
  EXPECT_EQ(refused.refusal->character, U'\u3091');
  EXPECT_EQ(refused.text, "");
}

TEST(TextFitting, WhatIsToldIsEscapedForATerminal) {
  EXPECT_EQ(changeText("\x1b[2Jア", "\x1b[2Jｱ"), "'\\x1B[2Jア' → '\\x1B[2Jｱ'");
}

}  // namespace
}  // namespace velna::tools
