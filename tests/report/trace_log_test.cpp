#include "report/trace_log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TimeCase {
  int hour;
  int minute;
  int second;
  std::string expected;
};

TEST(TraceLogTest, TimeIsTwoDigitsEachOnTheTwentyFourHourClock) {
  const TimeCase cases[] = {
      {0, 0, 0, "00:00:00"},  {9, 5, 7, "09:05:07"},    {12, 30, 45, "12:30:45"},
      {13, 0, 9, "13:00:09"}, {23, 59, 59, "23:59:59"},
  };
  for (const TimeCase& c : cases) {
    EXPECT_EQ(TimeText(c.hour, c.minute, c.second), c.expected);
  }
}

}  // namespace
