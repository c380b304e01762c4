// The wrap rule and the cursor column of Console::write, and what the
// rendered bytes of every kind of character are.
#include <gtest/gtest.h>

#include <string>

#include "base/console/console_layout.h"
#include "base/console/console_render.h"
#include "base/text/text_codec.h"
#include "support/fakes.h"

namespace velna {
namespace {

using testing::hexDump;

// あ, a double-byte character, and ｱ, a half-width katakana.
const std::string kA = "\x82\xA0";
const std::string kHalfA = "\xB1";

// Each test starts at column 0 of a fresh ten-column layout, so the expected strings can be
// counted by hand.
class LayoutTest : public ::testing::Test {
 protected:
  // The pieces of `text` as one string: line ends as "|", the bell as
  // "<BEL>", a control character as "<^X>".
  std::string write(std::string_view text) {
    std::string shown;
    for (const ScreenPiece& piece : layout.layOut(text)) {
      switch (piece.kind) {
        case ScreenPiece::Kind::Text: shown += piece.bytes; break;
        case ScreenPiece::Kind::LineEnd: shown += "|"; break;
        case ScreenPiece::Kind::Bell: shown += "<BEL>"; break;
        case ScreenPiece::Kind::Control:
          // The piece holds the raw control byte; adding 0x40 gives its caret letter, so 0x01
          // shows as A and 0x1B as [.
          shown += "<^" + std::string(1, static_cast<char>(piece.bytes[0] + 0x40)) + ">";
          break;
      }
    }
    return shown;
  }
  std::string repeat(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
  }

  // The second value is the columns a control character takes: one here, two in the caret layout
  // further down.
  ScreenLayout layout{10, 1};
};

TEST_F(LayoutTest, TextThatFitsStaysOnTheLine) {
  EXPECT_EQ(write("abcdefgh"), "abcdefgh");
  EXPECT_EQ(write("ij"), "ij");
  EXPECT_EQ(layout.column(), 10);
  // Reaching column 10 does not end the line yet; the break waits until another character needs
  // room.
  EXPECT_EQ(write("k"), "|k");
  EXPECT_EQ(layout.column(), 1);
}

TEST_F(LayoutTest, TextThatDoesNotFitStartsANewLineFirst) {
  EXPECT_EQ(write("abcdefgh"), "abcdefgh");
  // 8 + 3 = 11 is past the edge, so the whole text moves down, though x and y alone would fit.
  EXPECT_EQ(write("xyz"), "|xyz");
  EXPECT_EQ(layout.column(), 3);
}

TEST_F(LayoutTest, TextLongerThanALineContinuesOnTheNext) {
  EXPECT_EQ(write("0123456789abcdefghijKLM"), "0123456789|abcdefghij|KLM");
  EXPECT_EQ(write("abc"), "abc");
  // The cursor stands at 6, from KLM and abc. Twelve more do not fit, so a line end comes first
  // and the text then breaks after ten.
  EXPECT_EQ(write(repeat("x", 12)), "|xxxxxxxxxx|xx");
}

TEST_F(LayoutTest, ADoubleByteCharacterIsNeverSplitAtTheEdge) {
  // The pair would need columns 10 and 11, so column 10 stays blank.
  EXPECT_EQ(write("abcdefghi" + kA + "b"), "abcdefghi|" + kA + "b");
  EXPECT_EQ(layout.column(), 3);
  // From column 3 the twelve columns below would begin with a line end.
  layout.setColumn(0);
  EXPECT_EQ(write(repeat(kA, 6)), repeat(kA, 5) + "|" + kA);
  EXPECT_EQ(layout.column(), 2);
  EXPECT_EQ(write("abcdef"), "abcdef");
  EXPECT_EQ(write(kA), kA);
  EXPECT_EQ(write(kA), "|" + kA);
}

TEST_F(LayoutTest, HalfWidthKatakanaTakeOneColumnEach) {
  EXPECT_EQ(write(repeat(kHalfA, 11)), repeat(kHalfA, 10) + "|" + kHalfA);
  EXPECT_EQ(layout.column(), 1);
}

TEST_F(LayoutTest, MixedWidthsFillTheLineExactly) {
  // 2 + 3 + 1 + 1 + 2 = 9 columns, so the last pair does not fit in the one left.
  EXPECT_EQ(write(kA + "abc" + kHalfA + kHalfA + kA + kA), kA + "abc" + kHalfA + kHalfA + kA + "|" + kA);
}

TEST_F(LayoutTest, LineEndsInsideTheTextCountOnlyTheFirstLine) {
  EXPECT_EQ(write("abcdefgh"), "abcdefgh");
  // Only ab is measured against the edge, 8 + 2 = 10, so no break precedes it; CR and LF then give
  // a line end each.
  EXPECT_EQ(write("ab\r\ncdefghijkl"), "ab||cdefghijkl");
  EXPECT_EQ(write("\nx"), "|x");
}

TEST_F(LayoutTest, ControlCharactersBellAndDelete) {
  // The literals are cut because a hex escape would swallow the b or c after it. The bell takes no
  // column and delete shows as a blank, which makes six columns.
  EXPECT_EQ(write("a\x01" "b\a\x7F" "c\x1B"), "a<^A>b<BEL> c<^[>");
  EXPECT_EQ(layout.column(), 6);
  EXPECT_EQ(write("\a\a\a\a\a"), "<BEL><BEL><BEL><BEL><BEL>");
  EXPECT_EQ(layout.column(), 6);
  ScreenLayout caret(10, 2);
  (void)caret.layOut("abcdefghi");
  // 9 + 2 = 11 columns, so the two-column control character is not split.
  EXPECT_EQ(caret.layOut("\x01").front().kind, ScreenPiece::Kind::LineEnd);
}

TEST_F(LayoutTest, ALeadByteBeforeAControlByteIsAUnitOfItsOwn) {
  EXPECT_EQ(write("\x82\n"), "\x82|");
  // 0x41 can be a trail byte, so here it belongs to the pair and moves down with it.
  EXPECT_EQ(write("abcdefghi\x82\x41"), "abcdefghi|\x82\x41");
}

TEST(LayoutMarksTest, ManySingleMarksFillEightyColumnsALine) {
  ScreenLayout layout(80, 1);
  std::string shown;
  for (int i = 0; i < 200; ++i) {
    for (const ScreenPiece& piece : layout.layOut("#")) {
      shown += piece.kind == ScreenPiece::Kind::LineEnd ? "|" : piece.bytes;
    }
  }
  // The column carries over between calls: 200 single writes wrap just as one long text would.
  EXPECT_EQ(shown, std::string(80, '#') + "|" + std::string(80, '#') + "|" + std::string(40, '#'));
  EXPECT_EQ(layout.column(), 40);
}

TEST(ScreenRendererTest, Utf8GetsControlPicturesAndConvertedText) {
  ScreenRenderer renderer(TextCodec::utf8(), 80);
  EXPECT_EQ(renderer.render("\x1B[2J\x01\x7F\a\x82\xA0\x81\x7C\x85\x3F"),
            "\xE2\x90\x9B[2J\xE2\x90\x81 \a\xE3\x81\x82\xEF\xBC\x8D\xEF\xBF\xBD");
  EXPECT_EQ(renderer.render("x\r\ny"), "x\r\n\r\ny");
  EXPECT_EQ(renderer.lineEnd(), "\r\n");
  // Asking for the line end also moves the layout to column 0; the y before it had left it at 1.
  EXPECT_EQ(renderer.layout().column(), 0);
}

TEST(ScreenRendererTest, ShiftJisGetsCaretsAndWholeCharactersOnly) {
  ScreenRenderer renderer(TextCodec::shiftJis(), 80);
  EXPECT_EQ(renderer.render("\x1B[m\x01\x82\xA0\xB1\x80\x85\x3F\xFF"),
            "^[[m^A\x82\xA0\xB1?\x3F\x3F?");
}

// Every byte and every pair that starts with a lead byte: nothing but CR,
// LF and BEL leaves the renderer below 0x20, no ESC or DEL at all, and on
// UTF-8 no C1 control either.
TEST(ScreenRendererTest, NoTextEverReachesTheDeviceAsAControl) {
  for (const TextCodec& codec : {TextCodec::utf8(), TextCodec::shiftJis()}) {
    // One renderer serves all 65,536 pairs, so the line ends it adds at the edge are checked too.
    ScreenRenderer renderer(codec, 80);
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        const std::string text{static_cast<char>(first), static_cast<char>(second)};
        const std::string out = renderer.render(text);
        for (std::size_t i = 0; i < out.size(); ++i) {
          // A plain char may be signed, and bytes from 0x80 up would then compare as below 0x20.
          const auto byte = static_cast<unsigned char>(out[i]);
          const bool allowed = byte >= 0x20 ? byte != 0x7F : (byte == '\r' || byte == '\n' || byte == '\a');
          ASSERT_TRUE(allowed) << hexDump(text) << " -> " << hexDump(out);
          // U+0080 to U+009F are encoded in UTF-8 as 0xC2 followed by 0x80 to 0x9F.
          if (codec.utf8Outside() && byte == 0xC2 && i + 1 < out.size()) {
            const auto next = static_cast<unsigned char>(out[i + 1]);
            ASSERT_FALSE(next >= 0x80 && next <= 0x9F) << hexDump(text) << " -> " << hexDump(out);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace velna
