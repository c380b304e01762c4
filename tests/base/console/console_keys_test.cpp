// Typed bytes into key presses: characters, Enter, Backspace, control keys
// and the escape sequences of cursor and function keys.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/console/console_keys.h"
#include "support/fakes.h"

namespace velna {
namespace {

using testing::hexDump;
using Kind = TypedKey::Kind;

// The zero byte in front is part of the key, so the string is built from a list of characters; a C
// string would end at the zero and lose the code.
TypedKey special(int code) { return {Kind::Special, std::string{'\0', static_cast<char>(code)}}; }
TypedKey character(std::string bytes) { return {Kind::Character, std::move(bytes)}; }
TypedKey control(char byte) { return {Kind::Control, std::string(1, byte)}; }
// "\r", "\n" and the pair "\r\n" are all expected as this one key, with "\r" as its bytes.
const TypedKey kEnter{Kind::Enter, "\r"};
// Both 0x7F and "\b" are expected as this key, so code that reads keys has one form of Backspace
// to handle.
const TypedKey kBackspace{Kind::Backspace, "\b"};

// Hex keeps zero bytes and broken UTF-8 readable when a comparison fails.
std::string shown(const std::vector<TypedKey>& keys) {
  std::string text;
  for (const TypedKey& key : keys) text += std::to_string(static_cast<int>(key.kind)) + ":" + hexDump(key.bytes) + " ";
  return text;
}

// `typed` is a std::string and not a C string because one case has a zero byte in its middle.
struct KeyCase {
  std::string typed;
  std::vector<TypedKey> keys;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << testing::caseName(c.typed); }

class KeyDecoderTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTest, DecodesTheTypedBytes) {
  // A fresh decoder for each case keeps a half sequence or a remembered "\r" from reaching into
  // the next one.
  KeyDecoder decoder(InputEncoding::Utf8);
  const std::vector<TypedKey> keys = decoder.feed(GetParam().typed);
  EXPECT_EQ(keys, GetParam().keys) << hexDump(GetParam().typed) << " gave " << shown(keys);
  // The cases are complete in one feed, the unknown and malformed ones too: a dropped sequence
  // must not leave the decoder waiting for more bytes.
  EXPECT_FALSE(decoder.pending());
}

// Terminals spell one key in several ways, and the spellings must meet in one code: ESC[H and
// ESC[1~ are both home, 0x47. A modifier is ignored, so ESC[1;5D is plain left. The numbers before
// "~" have gaps: 15 is 0x3F and 17 the next key, 0x40; 21 is 0x44 and 23 is 0x85. In the last case
// the control byte 0x01 breaks the sequence off but is kept as a key.
INSTANTIATE_TEST_SUITE_P(
    CursorAndFunctionKeys, KeyDecoderTest,
    ::testing::Values(
        KeyCase{"\x1b[A", {special(0x48)}}, KeyCase{"\x1b[B", {special(0x50)}},
        KeyCase{"\x1b[C", {special(0x4D)}}, KeyCase{"\x1b[D", {special(0x4B)}},
        KeyCase{"\x1bOA", {special(0x48)}}, KeyCase{"\x1b[1;5D", {special(0x4B)}},
        KeyCase{"\x1b[H", {special(0x47)}}, KeyCase{"\x1b[F", {special(0x4F)}},
        KeyCase{"\x1b[1~", {special(0x47)}}, KeyCase{"\x1b[4~", {special(0x4F)}},
        KeyCase{"\x1b[5~", {special(0x49)}}, KeyCase{"\x1b[6~", {special(0x51)}},
        KeyCase{"\x1b[2~", {special(0x52)}}, KeyCase{"\x1b[3~", {special(0x53)}},
        KeyCase{"\x1bOP", {special(0x3B)}}, KeyCase{"\x1bOS", {special(0x3E)}},
        KeyCase{"\x1b[[A", {special(0x3B)}}, KeyCase{"\x1b[[E", {special(0x3F)}},
        KeyCase{"\x1b[11~", {special(0x3B)}}, KeyCase{"\x1b[15~", {special(0x3F)}},
        KeyCase{"\x1b[17~", {special(0x40)}}, KeyCase{"\x1b[21~", {special(0x44)}},
        KeyCase{"\x1b[23~", {special(0x85)}}, KeyCase{"\x1b[24~", {special(0x86)}},
        KeyCase{"\x1b[Z", {special(0x0F)}},
        // Unknown and malformed sequences vanish whole; nothing of them is text.
        KeyCase{"\x1b[200~", {}}, KeyCase{"\x1b[?1;2c", {}}, KeyCase{"\x1bOx", {}},
        KeyCase{"\x1b[1\x01", {control('\x01')}}));

// "\r\n" is one Enter but "\r\r" and "\n\n" are two, so only a "\n" right after "\r" is swallowed.
// Esc before a letter that starts no sequence is a key of its own, and a zero byte vanishes
// between its neighbours. Literals such as "\x1b" "a" are in two parts because a hex escape takes
// every hex digit that follows, and "a" is one.
INSTANTIATE_TEST_SUITE_P(
    OrdinaryKeys, KeyDecoderTest,
    ::testing::Values(
        KeyCase{"a\x1b[Ab", {character("a"), special(0x48), character("b")}},
        KeyCase{"\r", {kEnter}}, KeyCase{"\n", {kEnter}}, KeyCase{"\r\n", {kEnter}},
        KeyCase{"\r\r", {kEnter, kEnter}}, KeyCase{"\n\n", {kEnter, kEnter}},
        KeyCase{"\x7f\b", {kBackspace, kBackspace}}, KeyCase{"\t\x01", {control('\t'), control('\x01')}},
        KeyCase{"\x1b" "a", {control('\x1b'), character("a")}}, KeyCase{std::string("x\0y", 3), {character("x"), character("y")}},
        KeyCase{"\xE3\x81\x82" "b", {character("\xE3\x81\x82"), character("b")}},
        KeyCase{"\xF0\x9F\x98\x80", {character("\xF0\x9F\x98\x80")}},
        // A broken UTF-8 start is a character of its own, for the codec to refuse.
        KeyCase{"\xE3" "a", {character("\xE3"), character("a")}}, KeyCase{"\xBF", {character("\xBF")}}));

TEST(KeyDecoderSplitTest, ASequenceCutOffWaitsForTheRest) {
  KeyDecoder decoder(InputEncoding::Utf8);
  // The finished "x" is given at once; only the start of the sequence is held back.
  EXPECT_EQ(decoder.feed("x\x1b["), std::vector<TypedKey>{character("x")});
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decoder.feed("1"), std::vector<TypedKey>{});
  // The three feeds join to ESC[15~, which is F5, 0x3F. The two bytes after it begin a UTF-8
  // character and wait in their turn.
  EXPECT_EQ(decoder.feed("5~\xE3\x81"), std::vector<TypedKey>{special(0x3F)});
  EXPECT_EQ(decoder.feed("\x82"), std::vector<TypedKey>{character("\xE3\x81\x82")});
  // Enter is given without waiting to see whether "\n" follows, so the key does not hang on a
  // terminal that sends "\r" alone.
  EXPECT_EQ(decoder.feed("\r"), std::vector<TypedKey>{kEnter});
  // The decoder remembers the "\r" across feeds and takes this "\n" as the rest of the same Enter.
  EXPECT_EQ(decoder.feed("\n"), std::vector<TypedKey>{});
  // That memory of a "\r" does not count as pending: no key is being held back.
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoderSplitTest, FlushGivesUpWaiting) {
  KeyDecoder decoder(InputEncoding::Utf8);
  (void)decoder.feed("\x1b");
  // Only time can tell the Esc key from the start of a sequence, so the caller's flush decides it.
  EXPECT_EQ(decoder.flush(), std::vector<TypedKey>{control('\x1b')});
  (void)decoder.feed("\x1b[12");
  // A sequence with more than its ESC is dropped whole, and its "[12" does not turn into text.
  EXPECT_EQ(decoder.flush(), std::vector<TypedKey>{});
  (void)decoder.feed("\xE3\x81");
  // An unfinished character is handed out with the bytes it has, both in one key, and not dropped
  // as a sequence is.
  EXPECT_EQ(decoder.flush(), std::vector<TypedKey>{character("\xE3\x81")});
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoderSplitTest, AnOverlongSequenceIsDropped) {
  KeyDecoder decoder(InputEncoding::Utf8);
  // The digits stay within what a sequence may hold but for their number, so without a limit they
  // would be collected for as long as they came.
  EXPECT_EQ(decoder.feed("\x1b[" + std::string(40, '1')), std::vector<TypedKey>{});
  // The long sequence was given up before this byte; otherwise the "A" would end it and be lost or
  // taken for a cursor key.
  EXPECT_EQ(decoder.feed("A"), std::vector<TypedKey>{character("A")});
}

TEST(KeyDecoderShiftJisTest, ALeadByteTakesTheNextByteWhateverItIs) {
  KeyDecoder decoder(InputEncoding::ShiftJis);
  // 0x2C, 0x22 and 0x20 are no second bytes in Shift-JIS, yet they stay with the 0x83 before them
  // and do not become a comma, a quote and a blank. 0xB1 is a character of one byte, and the last
  // 0x82 waits.
  EXPECT_EQ(decoder.feed("\x83\x2C\x83\x22\x83\x20\xB1\x82"),
            (std::vector<TypedKey>{character("\x83\x2C"), character("\x83\x22"), character("\x83\x20"),
                                   character("\xB1")}));
  // 0xA0 completes the 0x82 of the feed before. The second 0x82 meets "\r", which it does not
  // take: the lead byte is given alone and Enter still arrives.
  EXPECT_EQ(decoder.feed("\xA0\x82\r"), (std::vector<TypedKey>{character("\x82\xA0"), character("\x82"), kEnter}));
}

TEST(KeyDecoderSingleByteTest, EveryByteIsACharacter) {
  // 0x82, a lead byte that waits in Shift-JIS, is complete at once in this encoding.
  KeyDecoder decoder(InputEncoding::SingleByte);
  EXPECT_EQ(decoder.feed("\xE9\x82"), (std::vector<TypedKey>{character("\xE9"), character("\x82")}));
}

}  // namespace
}  // namespace velna
