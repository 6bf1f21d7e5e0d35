#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "plc/plc_connection.h"

namespace {

TEST(ParseTsap, FourHexDigitsOptionallyAfterDollar) {
  struct Case {
    const char* text;
    int word;
  };
  const Case cases[] = {
      {"1000", 0x1000}, {"$1000", 0x1000}, {"$100000", 0x1000}, {"0a0b", 0x0A0B},
      {"FFFF", 0xFFFF}, {"G000", 0},       {"100", 0},          {"10000", 0},
      {"", 0},          {"$", 0},          {"1g2h", 0x1020},    {"2000", 0x2000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseTsap(c.text), c.word) << c.text;
  }
}

TEST(ParseTsap, ProfileTextsGiveTheirDigits) {
  EXPECT_EQ(TsapDigits("10.00"), "1000");
  EXPECT_EQ(TsapDigits("20:01"), "2001");
  EXPECT_EQ(TsapDigits("1000"), "100");
  EXPECT_EQ(ParseTsap(TsapDigits("1000")), 0);
  EXPECT_EQ(TsapDigits(""), "");
}

std::tm Record(int year, int month0, int day, int hour, int minute, int second) {
  std::tm record;
  std::memset(&record, 0, sizeof record);
  record.tm_year = year - 1900;
  record.tm_mon = month0;
  record.tm_mday = day;
  record.tm_hour = hour;
  record.tm_min = minute;
  record.tm_sec = second;
  return record;
}

TEST(PlcClock, RecordToDayCountAndBack) {
  struct Case {
    std::tm record;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {Record(1899, 11, 30, 0, 0, 0), 0.0, "30.12.99 00:00"},
      {Record(1900, 0, 1, 12, 0, 0), 2.5, "01.01.00 12:00"},
      {Record(2026, 11, 15, 3, 22, 59), 46371.0 + (3 * 3600 + 22 * 60 + 59) / 86400.0,
       "15.12.26 03:22"},
      {Record(2024, 1, 29, 23, 59, 59), 45351.0 + 86399 / 86400.0, "29.02.24 23:59"},
      {Record(1899, 11, 29, 6, 0, 0), -1.25, "29.12.99 06:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_NEAR(ClockValue(c.record), c.value, 1e-9);
    EXPECT_EQ(ClockText(ClockValue(c.record)), c.text);
  }
}

TEST(PlcClock, InvalidRecordsGiveZero) {
  std::tm zero;
  std::memset(&zero, 0, sizeof zero);
  const std::tm invalid[] = {
      zero,
      Record(2026, 12, 1, 0, 0, 0),  // months count from 0: 12 is none
      Record(2026, 0, 1, 0, 0, 60),  // no 60th second
      Record(2023, 1, 29, 0, 0, 0),  // no leap year
      Record(2026, 0, 32, 0, 0, 0),
      Record(2026, 0, 1, 24, 0, 0),
      Record(2026, -1, 1, 0, 0, 0),
  };
  for (const std::tm& record : invalid) {
    EXPECT_EQ(ClockValue(record), 0.0);
  }
  EXPECT_EQ(ClockText(0.0), "30.12.99 00:00");
}

TEST(PlcClock, OnlySocketAndIsoErrorsAreLinkFailures) {
  EXPECT_TRUE(IsLinkFailure(0x00000001));  // TCP level
  EXPECT_TRUE(IsLinkFailure(0x0000274C));  // a socket error number
  EXPECT_TRUE(IsLinkFailure(0x00020000));  // ISO level
  EXPECT_TRUE(IsLinkFailure(0x00B00001));
  EXPECT_FALSE(IsLinkFailure(0x00D00000));  // the CPU's own answer
  EXPECT_FALSE(IsLinkFailure(0x02200000));
  EXPECT_FALSE(IsLinkFailure(0));
}

}  // namespace
