/*
 * Checks the one-line message shown when a text converter cannot be opened, and that there is none
 * when it can.
 */
#include "base/lifetime/program_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/text/text_codec.h"

namespace velna {
namespace {

TEST(MissingConverterLine, AConverterThatCannotOpenGivesOneAsciiLine) {
  const TextCodec missing = TextCodec::forCodeset("NO-SUCH-CODESET");
  EXPECT_FALSE(missing.available());
  const std::optional<std::string> line = missingConverterLine("velna", missing);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->rfind("velna: ", 0), 0u) << *line;
  EXPECT_NE(line->find("CP932"), std::string::npos) << *line;
  EXPECT_NE(line->find("libc6"), std::string::npos) << *line;
  // The first line end is also the last character, so there is exactly one line.
  EXPECT_EQ(line->find('\n'), line->size() - 1) << *line;
  // Printable ASCII runs from 0x20 to 0x7E. Bytes from 0x80 up fail whether char is signed
  // (negative) or unsigned (too large).
  EXPECT_TRUE(std::all_of(line->begin(), line->end(), [](char c) {
    return c == '\n' || (c >= 0x20 && c < 0x7F);
  })) << *line;
}

TEST(MissingConverterLine, NoneWhereTheConversionOpens) {
  for (const TextCodec& codec : {TextCodec::utf8(), TextCodec::shiftJis(),
                                 TextCodec::forCodeset("EUC-JP")}) {
    EXPECT_TRUE(codec.available());
    EXPECT_EQ(missingConverterLine("velna", codec), std::nullopt);
  }
}

}  // namespace
}  // namespace velna
