// The Windows console's key events into key presses: the same keys as the
// bytes of a POSIX terminal give (console_keys_test.cpp).
#include "base/console/console_key_events.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace velna {
namespace {

using testing::hexDump;
using Kind = TypedKey::Kind;
namespace vk = virtual_key;

// The key is two bytes, a zero and then its code. The list of characters keeps the zero, at which
// a plain C string would end, and the cast is needed because braces refuse to narrow an int to a
// char; 0x85 for F11 becomes the one byte 0x85.
TypedKey special(int code) { return {Kind::Special, std::string{'\0', static_cast<char>(code)}}; }
TypedKey character(std::string bytes) { return {Kind::Character, std::move(bytes)}; }
TypedKey control(char byte) { return {Kind::Control, std::string(1, byte)}; }
// Enter carries "\r" whatever character came with the event: Ctrl+Enter types '\n' and is still
// expected to equal this key.
const TypedKey kEnter{Kind::Enter, "\r"};
// Ctrl+Backspace types 0x7F, yet the key expected of it carries "\b", as for Backspace alone.
const TypedKey kBackspace{Kind::Backspace, "\b"};

// A key pressed: its virtual key and the character it types.
ConsoleKeyEvent press(std::uint16_t virtualKey, char16_t typed = 0, std::uint32_t controlKeys = 0) {
  // The 1 is the repeat count, one key for one event; the cases of held keys write their events
  // out in full to give another count.
  return {true, 1, virtualKey, typed, controlKeys};
}
ConsoleKeyEvent release(std::uint16_t virtualKey, char16_t typed = 0) { return {false, 1, virtualKey, typed, 0}; }

// Gives the kind's number and the bytes in hex, since a key may hold a zero byte or half a
// character that would not print.
std::string shown(const std::vector<TypedKey>& keys) {
  std::string text;
  for (const TypedKey& key : keys) text += std::to_string(static_cast<int>(key.kind)) + ":" + hexDump(key.bytes) + " ";
  return text;
}

// The name in `what` stands for the case in the test's output, where the numbers of its events
// would tell little.
struct EventCase {
  std::string what;
  std::vector<ConsoleKeyEvent> events;
  std::vector<TypedKey> keys;
};

// GoogleTest finds this function through the namespace of EventCase and prints the name instead of
// the struct's raw bytes.
void PrintTo(const EventCase& c, std::ostream* os) { *os << c.what; }

class KeyEventDecoderTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(KeyEventDecoderTest, GivesTheKeysOfTheEvents) {
  // One decoder takes all events of a case, because half of a surrogate pair has to wait in it
  // from one event to the next.
  KeyEventDecoder decoder;
  std::vector<TypedKey> keys;
  // The decoder adds to `keys` and does not replace what is there, so an event may give no key,
  // one or several, and their order stays that of the events.
  for (const ConsoleKeyEvent& event : GetParam().events) decoder.feed(event, keys);
  EXPECT_EQ(keys, GetParam().keys) << GetParam().what << " gave " << shown(keys);
}

constexpr std::uint16_t kShift = 0x10;
constexpr std::uint16_t kControl = 0x11;
constexpr std::uint16_t kPacket = 0xE7;  // a character typed by an input method
constexpr std::uint32_t kCtrlPressed = 0x0008;

// The virtual key decides here, not the character: Esc is the same key with and without 0x1B, and
// Ctrl+left is plain left. Ctrl+A takes two events, of which the Control key gives nothing and 'A'
// gives the 0x01 it typed. F1 to F10 run on from 0x3B, so F6, virtual key 0x75, is 0x3B + 5 =
// 0x40; F11 and F12 leave that run for 0x85 and 0x86, and F13 gives nothing.
INSTANTIATE_TEST_SUITE_P(
    EditingAndSpecialKeys, KeyEventDecoderTest,
    ::testing::Values(
        EventCase{"Enter", {press(0x0D, u'\r'), release(0x0D, u'\r')}, {kEnter}},
        EventCase{"Ctrl+Enter", {press(0x0D, u'\n', kCtrlPressed)}, {kEnter}},
        EventCase{"Backspace", {press(0x08, u'\b')}, {kBackspace}},
        EventCase{"Ctrl+Backspace", {press(0x08, 0x7F, kCtrlPressed)}, {kBackspace}},
        EventCase{"Tab", {press(vk::kTab, u'\t')}, {control('\t')}},
        EventCase{"Shift+Tab", {press(vk::kTab, u'\t', vk::kShiftPressed)}, {special(0x0F)}},
        EventCase{"Esc with its character", {press(vk::kEscape, 0x1B)}, {control('\x1b')}},
        EventCase{"Esc without it", {press(vk::kEscape)}, {control('\x1b')}},
        EventCase{"Ctrl+A", {press(kControl, 0, kCtrlPressed), press('A', 0x01, kCtrlPressed)}, {control('\x01')}},
        EventCase{"up, down, left, right",
                  {press(vk::kUp), press(vk::kDown), press(vk::kLeft), press(vk::kRight)},
                  {special(0x48), special(0x50), special(0x4B), special(0x4D)}},
        EventCase{"Ctrl+left", {press(vk::kLeft, 0, kCtrlPressed)}, {special(0x4B)}},
        EventCase{"home, end, page up, page down",
                  {press(vk::kHome), press(vk::kEnd), press(vk::kPageUp), press(vk::kPageDown)},
                  {special(0x47), special(0x4F), special(0x49), special(0x51)}},
        EventCase{"insert, delete", {press(vk::kInsert), press(vk::kDelete)}, {special(0x52), special(0x53)}},
        EventCase{"F1, F5, F6, F10, F11, F12",
                  {press(0x70), press(0x74), press(0x75), press(0x79), press(0x7A), press(0x7B)},
                  {special(0x3B), special(0x3F), special(0x40), special(0x44), special(0x85), special(0x86)}},
        EventCase{"F13 and keys that type nothing",
                  {press(0x7C), press(kShift, 0, vk::kShiftPressed), press(kControl), press(vk::kAlt), press(0x14)},
                  {}}));

// A high surrogate waits for its low half: 0xD842 and 0xDFB7 make 0x10000 + 0x42 * 0x400 + 0x3B7 =
// 0x20BB7, in UTF-8 F0 A0 AE B7. Shift between them types nothing and leaves the half waiting,
// while a letter or Enter first pushes it out as three bytes of its own, ED A1 82. A repeat count
// of 3 gives the key three times and 0 counts as one. Releases give nothing, except that of Alt
// when it brings a character.
INSTANTIATE_TEST_SUITE_P(
    Characters, KeyEventDecoderTest,
    ::testing::Values(
        EventCase{"letters, a release between", {press('Y', u'y'), release('Y', u'y'), press('N', u'N', vk::kShiftPressed)},
                  {character("y"), character("N")}},
        EventCase{"a blank", {press(0x20, u' ')}, {character(" ")}},
        EventCase{"a held key", {{true, 3, 'X', u'x', 0}}, {character("x"), character("x"), character("x")}},
        EventCase{"a held Backspace", {{true, 2, 0x08, u'\b', 0}}, {kBackspace, kBackspace}},
        EventCase{"no repeat count", {{true, 0, 'X', u'x', 0}}, {character("x")}},
        EventCase{"é", {press(0, u'\u00E9')}, {character("\xC3\xA9")}},
        EventCase{"電 from an input method", {press(kPacket, u'\u96FB'), release(kPacket, u'\u96FB')},
                  {character("\xE9\x9B\xBB")}},
        EventCase{"half-width ｱ", {press(kPacket, u'\uFF71')}, {character("\xEF\xBD\xB1")}},
        EventCase{"a pair of surrogates in two events", {press(kPacket, 0xD842), press(kPacket, 0xDFB7)},
                  {character("\xF0\xA0\xAE\xB7")}},
        EventCase{"a pair with Shift between its halves",
                  {press(kPacket, 0xD842), press(kShift, 0, vk::kShiftPressed), press(kPacket, 0xDFB7)},
                  {character("\xF0\xA0\xAE\xB7")}},
        EventCase{"a high surrogate before a letter", {press(kPacket, 0xD842), press('A', u'a')},
                  {character("\xED\xA1\x82"), character("a")}},
        EventCase{"a high surrogate before Enter", {press(kPacket, 0xD842), press(0x0D, u'\r')},
                  {character("\xED\xA1\x82"), kEnter}},
        EventCase{"a low surrogate alone", {press(kPacket, 0xDFB7)}, {character("\xED\xBE\xB7")}},
        EventCase{"Alt+number pad: the character comes with the release of Alt",
                  {press(vk::kAlt), press(0x61), release(0x61), press(0x62), release(0x62), release(vk::kAlt, u'\u3042')},
                  {character("\xE3\x81\x82")}}));

TEST(KeyEventDecoderResetTest, DropsAHalfThatWaits) {
  KeyEventDecoder decoder;
  std::vector<TypedKey> keys;
  // The high half gives no key yet; it is only kept in the decoder.
  decoder.feed(press(kPacket, 0xD842), keys);
  decoder.reset();
  decoder.feed(press('A', u'a'), keys);
  // Without the reset the waiting half would come out as ED A1 82 before the "a", as in the case
  // of a high surrogate before a letter.
  EXPECT_EQ(keys, std::vector<TypedKey>{character("a")}) << shown(keys);
}

}  // namespace
}  // namespace velna
