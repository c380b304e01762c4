// The encoding edge under a Linux locale: an EUC-JP locale converts with
// iconv's Microsoft variant of EUC-JP.
#include "base/text/text_codec.h"

#include <gtest/gtest.h>

namespace velna {
namespace {

TEST(LocaleCodecTest, AnEucJpLocaleShowsEveryCharacterOfTheMenu) {
  EXPECT_EQ(TextCodec::converterFor("EUC-JP"), "EUC-JP-MS");
  EXPECT_EQ(TextCodec::converterFor("eucJP"), "EUC-JP-MS");
  EXPECT_EQ(TextCodec::converterFor("ISO-8859-1"), "ISO-8859-1");
  const TextCodec euc = TextCodec::forCodeset(TextCodec::converterFor("EUC-JP"));
  // － (CP932 817C), as the menu's lines hold it, and ～ (8160).
  EXPECT_EQ(euc.toOutside("\x81\x7c\x81\x60"), "\xa1\xdd\xa1\xc1");
  // Plain EUC-JP has no form of －.
  EXPECT_NE(TextCodec::forCodeset("EUC-JP").toOutside("\x81\x7c"), "\xa1\xdd");
}

}  // namespace
}  // namespace velna
