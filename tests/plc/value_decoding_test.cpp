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
      {"* MW0: c;;Bcd", {0x20, 0x42}, "42", false},
      {"* MD0: r;;Real", {0x41, 0xAC, 0x00, 0x00}, "21.5", true},
      {"* MD0: r;;Real", {0xBE, 0x00, 0x00, 0x00}, "-0.125", true},
      {"* MD0: r;;Real", {0x3D, 0xCC, 0xCC, 0xCD}, "0.1", true},
      {"* MD0: r;;Real", {0x60, 0xAD, 0x78, 0xEC}, "100000000000000000000", true},
      {"* MD0: r;;Real",
       {0x00, 0x00, 0x00, 0x01},
       "0.000000000000000000000000000000000000000000001",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DecodedValue decoded = Decode(c.line, c.bytes);
    EXPECT_EQ(decoded.Fault, "");
    EXPECT_EQ(decoded.Text, c.text);
    EXPECT_EQ(decoded.Floating, c.floating);
  }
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
      {"* MW0: c;;Bcd", {0x01, 0x2A}, "no BCD count (word 012A)"},
  };
  for (const Case& c : cases) {
    DecodedValue decoded = Decode(c.line, c.bytes);
    EXPECT_EQ(decoded.Fault, c.fault) << c.line;
    EXPECT_EQ(decoded.Text, "");
  }
}

}  // namespace
