#include "plc/value_decoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "profile/value_line.h"

namespace {

DecodedValue Decode(const std::string& line, const std::vector<uint8_t>& bytes) {
  ValueLine value;
  value.Text = line;
  EXPECT_EQ(ParseValueLine(value, false), "") << line;
  return DecodeValue(value, bytes.data());
}

TEST(ValueDecoding, EveryTypeAtItsLimits) {
  struct Case {
    const char* line;
    std::vector<uint8_t> bytes;
    const char* text;
    bool floating;
  };
  const Case cases[] = {
      {"* DB5.DBX0.3: b;;Bool", {0x08}, "1", false},
      {"* DB5.DBX0.3: b;;Bool", {0xF7}, "0", false},
      {"* DB5.DBX0.7: b", {0x80}, "1", false},
      {"* MB0: b", {0xFF}, "255", false},
      {"* MW0: w;;Word", {0xFF, 0xFF}, "65535", false},
      {"* MW0: i;;Int", {0xFF, 0xFE}, "-2", false},
      {"* MW0: i", {0x80, 0x00}, "-32768", false},
      {"* MW0: i", {0x7F, 0xFF}, "32767", false},
      {"* MD0: d;;DWord", {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295", false},
      {"* MD0: d", {0x80, 0x00, 0x00, 0x00}, "-2147483648", false},
      {"* MD0: d;;DInt", {0x7F, 0xFF, 0xFF, 0xFF}, "2147483647", false},
      {"* MW0: c;;Bcd", {0x09, 0x99}, "999", false},
      {"* MW0: c;;Bcd", {0xF9, 0x99}, "-999", false},
      {"* MW0: c;;Bcd", {0x00, 0x42}, "42", false},
      {"* MW0: c;;Bcd", {0xF0, 0x00}, "0", false},
      {"* MD0: c;;Bcd", {0x09, 0x99, 0x99, 0x99}, "9999999", false},
      {"* MD0: c;;Bcd", {0xF1, 0x23, 0x45, 0x67}, "-1234567", false},
      {"* MB0: s;;SInt", {0xFF}, "-1", false},
      {"* MB0: s;;SInt", {0x80}, "-128", false},
      {"* MB0: s;;SInt", {0x7F}, "127", false},
      {"* MB0: u;;USInt", {0xFF}, "255", false},
      {"* MW0: u;;UInt", {0xFF, 0xFF}, "65535", false},
      {"* MD0: u;;UDInt", {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295", false},
      {"* MD0: l;;LInt", {0x80, 0, 0, 0, 0, 0, 0, 0}, "-9223372036854775808", false},
      {"* MD0: l;;LInt",
       {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       "9223372036854775807",
       false},
      {"* MD0: l;;LInt", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, "-2", false},
      {"* MD0: u;;ULInt",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       "18446744073709551615",
       false},
      {"* MD0: u;;ULInt", {0, 0, 0, 1, 0, 0, 0, 0}, "4294967296", false},
      {"* MD0: r;;LReal", {0x40, 0x35, 0x80, 0, 0, 0, 0, 0}, "21.5", true},
      {"* MD0: r;;LReal", {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}, "0.1", true},
      {"* MD0: r;;LReal", {0xC0, 0x5E, 0xDD, 0x2F, 0x1A, 0x9F, 0xBE, 0x77}, "-123.456", true},
      {"* MD0: r;;LReal",
       {0x42, 0x3F, 0x13, 0x5F, 0xA4, 0x01, 0xD7, 0x0A},
       "133469021185.84",
       true},
      {"* MD0: r;;LReal",
       {0x44, 0x4B, 0x1A, 0xE4, 0xD6, 0xE2, 0xEF, 0x50},
       "1000000000000000000000",
       true},
      // Past 20 places after the point a value is rounded: the smallest
      // double, 4.9e-324, is 0, not 326 characters.
      {"* MD0: r;;LReal", {0, 0, 0, 0, 0, 0, 0, 1}, "0", true},
      {"* MD0: r;;LReal", {0x80, 0, 0, 0, 0, 0, 0, 1}, "0", true},
      {"* MD0: r;;LReal",
       {0x3B, 0xC7, 0x9C, 0xA1, 0x0C, 0x92, 0x42, 0x23},
       "0.00000000000000000001",
       true},
      {"* MD0: r;;LReal",
       {0x3B, 0xBC, 0x55, 0x8E, 0x0F, 0x15, 0xE8, 0xF7},
       "0.00000000000000000001",
       true},
      {"* MD0: r;;LReal",
       {0x3C, 0x6C, 0x77, 0xCA, 0xC5, 0x68, 0x23, 0x71},
       "0.00000000000000001235",
       true},
      {"* MD0: r;;LReal", {0xB9, 0xB4, 0x48, 0x4B, 0xFE, 0xEB, 0xC2, 0xA0}, "0", true},
      {"* MD0: t;;Time", {0xFF, 0xFF, 0xFA, 0x24}, "-1500", false},
      {"* MD0: t;;Time", {0x7F, 0xFF, 0xFF, 0xFF}, "2147483647", false},
      {"* MD0: t;;Time", {0x80, 0x00, 0x00, 0x00}, "-2147483648", false},
      // Time base 10 ms, 100 ms, 1 s and 10 s; the two top bits mean nothing.
      {"* MW0: t;;S5Time", {0x09, 0x99}, "9990", false},
      {"* MW0: t;;S5Time", {0x12, 0x34}, "23400", false},
      {"* MW0: t;;S5Time", {0x20, 0x01}, "1000", false},
      {"* MW0: t;;S5Time", {0x39, 0x99}, "9990000", false},
      {"* MW0: t;;S5Time", {0xF9, 0x99}, "9990000", false},
      {"* MW0: t;;S5Time", {0xC0, 0x05}, "50", false},
      {"* MD0: r;;Real", {0x41, 0xAC, 0x00, 0x00}, "21.5", true},
      {"* MD0: r;;Real", {0xBE, 0x00, 0x00, 0x00}, "-0.125", true},
      {"* MD0: r;;Real", {0x3D, 0xCC, 0xCC, 0xCD}, "0.1", true},
      {"* MD0: r;;Real", {0x60, 0xAD, 0x78, 0xEC}, "100000000000000000000", true},
      {"* MD0: r;;Real", {0x00, 0x00, 0x00, 0x01}, "0", true},
      {"* MD0: r;;Real", {0x1E, 0x3C, 0xE5, 0x08}, "0.00000000000000000001", true},
      {"* MD0: r;;Real", {0x9C, 0xE2, 0xAC, 0x70}, "0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DecodedValue decoded = Decode(c.line, c.bytes);
    EXPECT_EQ(decoded.Fault, "");
    EXPECT_EQ(decoded.Text, c.text);
    EXPECT_EQ(decoded.Floating, c.floating);
  }
}

// What a timer's word reads as, and a counter's word, whose top digit is
// no sign: the decodings stand on their own for the areas that reuse them.
TEST(ValueDecoding, WordsOfTheTimeAndBcdForms) {
  struct Case {
    uint16_t word;
    bool s5time;
    int64_t milliseconds;
    bool bcd;
    int32_t number;
  };
  const Case cases[] = {
      {0x0000, true, 0, true, 0},        {0x0999, true, 9990, true, 999},
      {0x1234, true, 23400, false, 0},   {0x2999, true, 999000, false, 0},
      {0x3999, true, 9990000, false, 0}, {0xF999, true, 9990000, true, -999},
      {0x009A, false, 0, false, 0},      {0xA123, true, 123000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    int64_t milliseconds = -1;
    EXPECT_EQ(S5TimeMilliseconds(c.word, milliseconds), c.s5time);
    if (c.s5time) {
      EXPECT_EQ(milliseconds, c.milliseconds);
    }
    int32_t number = -1;
    EXPECT_EQ(BcdWordNumber(c.word, number), c.bcd);
    if (c.bcd) {
      EXPECT_EQ(number, c.number);
    }
  }
  int32_t number = 0;
  EXPECT_TRUE(BcdDoubleWordNumber(0xF9999999u, number));
  EXPECT_EQ(number, -9999999);
  EXPECT_FALSE(BcdDoubleWordNumber(0x59999999u, number));
}

TEST(ValueDecoding, NoNumberIsShownForBytesThatSpellNone) {
  struct Case {
    const char* line;
    std::vector<uint8_t> bytes;
    const char* fault;
  };
  const Case cases[] = {
      {"* MD0: r;;Real", {0x7F, 0xC0, 0x00, 0x00}, "Real is not a number (7FC00000)"},
      {"* MD0: r;;Real", {0xFF, 0xFF, 0xFF, 0xFF}, "Real is not a number (FFFFFFFF)"},
      {"* MD0: r;;Real", {0x7F, 0x80, 0x00, 0x00}, "Real is infinite (7F800000)"},
      {"* MD0: r;;Real", {0xFF, 0x80, 0x00, 0x00}, "Real is infinite (FF800000)"},
      {"* MW0: c;;Bcd", {0x01, 0x2A}, "no BCD number (word 012A)"},
      // The top digit is the sign, 0 or F: what else stands there is no
      // BCD number, not a digit left out.
      {"* MW0: c;;Bcd", {0xA1, 0x23}, "no BCD number (word A123)"},
      {"* MW0: c;;Bcd", {0x12, 0x34}, "no BCD number (word 1234)"},
      {"* MW0: c;;Bcd", {0x12, 0xA4}, "no BCD number (word 12A4)"},
      {"* MD0: c;;Bcd", {0x1F, 0x00, 0x00, 0x00}, "no BCD number (double word 1F000000)"},
      {"* MD0: c;;Bcd", {0x00, 0x00, 0x00, 0x0A}, "no BCD number (double word 0000000A)"},
      {"* MW0: t;;S5Time", {0x12, 0xA4}, "no S5Time (word 12A4)"},
      {"* MW0: t;;S5Time", {0x3F, 0x00}, "no S5Time (word 3F00)"},
      {"* MD0: r;;LReal",
       {0x7F, 0xF8, 0, 0, 0, 0, 0, 0},
       "LReal is not a number (7FF8000000000000)"},
      {"* MD0: r;;LReal", {0xFF, 0xF0, 0, 0, 0, 0, 0, 0}, "LReal is infinite (FFF0000000000000)"},
  };
  for (const Case& c : cases) {
    DecodedValue decoded = Decode(c.line, c.bytes);
    EXPECT_EQ(decoded.Fault, c.fault) << c.line;
    EXPECT_EQ(decoded.Text, "");
  }
}

}  // namespace
