/*
 * Exercises the receive buffer through append, take and count. It holds 256 characters, and take
 * reports a pending mark before it hands out characters.
 */
#include "link/serial_receive_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace velna {
namespace {

using Next = ReceiveBuffer::Next;

// Stops at the first result that is no character, which may be a mark as well as Empty, and that
// result is consumed.
std::string takeAll(ReceiveBuffer& buffer) {
  std::string out;
  for (ReceiveBuffer::Taken t = buffer.take(); t.next == Next::Char; t = buffer.take()) out.push_back(t.ch);
  return out;
}

TEST(ReceiveBufferTest, DeliversInArrivalOrderAcrossTheWrap) {
  ReceiveBuffer buffer;
  // 200 characters followed by 105 pass the 256 places, so the second batch runs over the end of
  // the storage and continues at its start.
  buffer.append(std::string(200, 'a'));
  EXPECT_EQ(takeAll(buffer), std::string(200, 'a'));
  buffer.append("\x11\x13\x1A\x80\xFF" + std::string(100, 'b'));
  EXPECT_EQ(buffer.count(), 105);
  EXPECT_EQ(takeAll(buffer), "\x11\x13\x1A\x80\xFF" + std::string(100, 'b'));
  EXPECT_EQ(buffer.take().next, Next::Empty);
}

TEST(ReceiveBufferTest, The257thCharacterIsDiscardedAndMarked) {
  ReceiveBuffer buffer;
  std::string arriving(256, 'x');
  arriving.push_back('!');
  buffer.append(arriving);
  EXPECT_EQ(buffer.count(), 256);
  EXPECT_EQ(buffer.take().next, Next::Overflow);
  // The mark is cleared once reported; the 256 kept characters follow.
  EXPECT_EQ(takeAll(buffer), std::string(256, 'x'));
}

TEST(ReceiveBufferTest, MarksAreReportedBeforeWaitingCharacters) {
  struct Case {
    const char* name;
    bool overflow;
    bool lineError;
    Next first;
    Next second;
  };
  const Case cases[] = {
      {"overflow", true, false, Next::Overflow, Next::Char},
      {"line error", false, true, Next::LineError, Next::Char},
      {"line error wins and clears both", true, true, Next::LineError, Next::Char},
  };
  for (const Case& c : cases) {
    ReceiveBuffer buffer;
    // 257 characters set the overflow mark and still leave 256 to take, so the second take finds a
    // character in each row.
    buffer.append(std::string(c.overflow ? 257 : 3, 'x'));
    if (c.lineError) buffer.markLineError();
    EXPECT_EQ(buffer.take().next, c.first) << c.name;
    EXPECT_EQ(buffer.take().next, c.second) << c.name;
  }
}

}  // namespace
}  // namespace velna
