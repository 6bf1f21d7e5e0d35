#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

struct TrimCase {
  std::string text;
  std::string expected;
};

TEST(TrimmedTest, RemovesBlanksAndControlsButKeepsHighBytes) {
  const TrimCase cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  a b \t\r\n", "a b"},
      {"\x01x\x1f", "x"},
      // Code 127 and everything from 128 on count as text.
      {"\x7f", "\x7f"},
      {" \x80\xff ", "\x80\xff"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(Trimmed(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

struct NumberCase {
  std::string text;
  int32_t expected;
};

TEST(WholeNumberTest, AcceptsDecimalAndEveryHexPrefix) {
  const NumberCase cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"   7", 7},
      {"007", 7},
      {"$10", 16},
      {"x1F", 31},
      {"X1f", 31},
      {"0x0A", 10},
      {"0X0a", 10},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      // Hexadecimal is a 32-bit pattern, not a signed value.
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"0xffffffff", -1},
      {"$000000000001", 1},
  };
  for (const NumberCase& c : cases) {
    int32_t value = 12345;
    EXPECT_TRUE(TryWholeNumber(c.text, value)) << "text: \"" << c.text << "\"";
    EXPECT_EQ(value, c.expected) << "text: \"" << c.text << "\"";
    EXPECT_EQ(WholeNumber(c.text, "test value"), c.expected) << "text: \"" << c.text << "\"";
  }
}

TEST(WholeNumberTest, RejectsEverythingElse) {
  const std::string cases[] = {
      // Nothing to convert.
      "",
      " ",
      "+",
      "-",
      "$",
      "x",
      "0x",
      "-0x",
      // Nothing may follow the digits, not even a blank.
      "7 ",
      "10 ",
      "1 No=8",
      "12a",
      "1x",
      "1.5",
      "1,5",
      "1e3",
      // Only code 32 counts as a leading blank, and only before the sign.
      "\t7",
      "- 5",
      "+-5",
      "$-1",
      "0x$1",
      "00x1",
      // Hex digits need a prefix.
      "AB",
      "$G",
      // Beyond 32 bits.
      "2147483648",
      "-2147483649",
      "99999999999999999999",
      "$100000000",
      "0x1FFFFFFFF",
  };
  for (const std::string& text : cases) {
    int32_t value = 0;
    EXPECT_FALSE(TryWholeNumber(text, value)) << "text: \"" << text << "\"";
    EXPECT_THROW(WholeNumber(text, "test value"), std::invalid_argument)
        << "text: \"" << text << "\"";
  }
}

TEST(WholeNumberTest, FailureNamesWhatWasReadAndQuotesTheText) {
  try {
    WholeNumber("1 No=8", "command line: Strt= value");
    FAIL() << "no failure raised";
  } catch (const std::invalid_argument& failure) {
    const std::string message = failure.what();
    EXPECT_NE(message.find("command line: Strt= value"), std::string::npos) << message;
    EXPECT_NE(message.find("\"1 No=8\""), std::string::npos) << message;
  }
}

// The digits a host is given for a Real or an LReal: the shortest that
// read back as the same number, never an exponent.
TEST(ShortestDecimalTest, WritesTheShortestPlainDigits) {
  EXPECT_EQ(ShortestDecimal(0.1), "0.1");
  EXPECT_EQ(ShortestDecimal(0.1f), "0.1");
  EXPECT_EQ(ShortestDecimal(static_cast<double>(0.1f)), "0.10000000149011612");
  EXPECT_EQ(ShortestDecimal(-21.5), "-21.5");
  EXPECT_EQ(ShortestDecimal(1e21), "1000000000000000000000");
  EXPECT_EQ(ShortestDecimal(1.5e-7), "0.00000015");
  EXPECT_EQ(ShortestDecimal(0.0), "0");
}

// The value hosts are given: no more places than they show, never "-0".
TEST(HostDecimalTest, RoundsPastTwentyPlaces) {
  EXPECT_EQ(HostDecimal(21.5), "21.5");
  EXPECT_EQ(HostDecimal(0.1f), "0.1");
  EXPECT_EQ(HostDecimal(1e21), "1000000000000000000000");
  EXPECT_EQ(HostDecimal(1.5e-7), "0.00000015");
  EXPECT_EQ(HostDecimal(1e-20), "0.00000000000000000001");
  EXPECT_EQ(HostDecimal(1.2345678901234567e-5), "0.00001234567890123457");
  EXPECT_EQ(HostDecimal(4e-21), "0");
  EXPECT_EQ(HostDecimal(-4e-21), "0");
  EXPECT_EQ(HostDecimal(-6e-21), "-0.00000000000000000001");
  EXPECT_EQ(HostDecimal(1.4e-45f), "0");
}

TEST(PlainDecimalTextTest, WritesTheSameNumberInPlainDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"+007", "7"},   {".5", "0.5"},          {"7.", "7"},       {"-0", "0"},
      {"-0.000", "0"}, {"190", "190"},         {"-5.50", "-5.5"}, {"+0.250", "0.25"},
      {"-.5", "-0.5"}, {"0010.0100", "10.01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainDecimalText(c.first), c.second) << c.first;
    EXPECT_EQ(CompareDecimalTexts(PlainDecimalText(c.first), c.first), 0) << c.first;
  }
}

TEST(CompareDecimalTextsTest, ComparesDigitByDigit) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"18446744073709551615", "18446744073709551614", 1},
      {"9007199254740993", "9007199254740992", 1},
      {"-9223372036854775808", "-9223372036854775807", -1},
      {"10", "010.000", 0},
      {"-0", "0", 0},
      {"+2.25", "2.25", 0},
      {"0.1", "0.10000000000000001", -1},
      {"-0.5", "0", -1},
      {"-2", "-10", 1},
      {"99", "100", -1},
  };
  for (const Case& c : cases) {
    int order = CompareDecimalTexts(c.a, c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ((CompareDecimalTexts(c.b, c.a) > 0) - (CompareDecimalTexts(c.b, c.a) < 0), -c.order)
        << c.b << " vs " << c.a;
  }
}

}  // namespace
