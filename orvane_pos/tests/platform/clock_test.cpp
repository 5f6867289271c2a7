/*
 * Checks that isoTimeText writes a local time with three fraction digits when the microseconds are
 * whole milliseconds and six otherwise, and that parseIsoTime reads back what it writes, takes a
 * bare date as midnight and refuses malformed text.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"

using platform::isoTimeText;
using platform::localTime;

TEST(IsoTimeText, ThreeDigitsForWholeMillisecondsSixOtherwise) {
  struct Case {
    int micro;
    const char* text;
  } cases[] = {
      {0, "2026-03-04T05:06:07.000"},
      {123000, "2026-03-04T05:06:07.123"},
      {123400, "2026-03-04T05:06:07.123400"},
      {1, "2026-03-04T05:06:07.000001"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isoTimeText(localTime(2026, 3, 4, 5, 6, 7, c.micro)), c.text) << c.micro;
  }
}

TEST(IsoTimeText, ParsesWhatItWritesAndRefusesGarbage) {
  const auto t = localTime(2026, 12, 31, 23, 59, 59, 400000);
  platform::TimePoint back;
  ASSERT_TRUE(platform::parseIsoTime(isoTimeText(t), back));
  EXPECT_EQ(back, t);
  ASSERT_TRUE(platform::parseIsoTime("2026-12-31", back));
  EXPECT_EQ(back, localTime(2026, 12, 31));
  // Each text here is refused: the empty one, month 13, a date with slashes, a T with no time
  // after it, and letters in place of hours and minutes.
  for (const char* bad : {"", "2026-13-01", "31/12/2026", "2026-12-31T", "2026-12-31Tab:cd"}) {
    EXPECT_FALSE(platform::parseIsoTime(bad, back)) << bad;
  }
}
