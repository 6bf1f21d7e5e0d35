#include "plc/plc_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlainAddress, DropsLeadingZerosOfADottedAddressOnly) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"127.0.5.010", "127.0.5.10"},
      {"192.168.000.0010", "192.168.0.10"},
      {"000.000.000.000", "0.0.0.0"},
      {"010.020.030.040", "10.20.30.40"},
      {"255.255.255.255", "255.255.255.255"},
      {"0255.00255.0.1", "255.255.0.1"},
      {"127.0.0.1", "127.0.0.1"},
      // Blanks around it stay for the trace; the connection trims them.
      {"  127.0.5.010\t", "  127.0.5.10\t"},
      {" 127.0.0.5 ", " 127.0.0.5 "},
      // Anything else is the library's to read, or to refuse.
      {"127.0.5.256", "127.0.5.256"},
      {"127.0.5.0256", "127.0.5.0256"},
      {"127.0.5.1000", "127.0.5.1000"},
      {"1.2.3.4.5", "1.2.3.4.5"},
      {"01.2.3.4.5", "01.2.3.4.5"},
      {"127.0.010", "127.0.010"},
      {"127..0.010", "127..0.010"},
      {"127.0.0.", "127.0.0."},
      {".127.0.0.010", ".127.0.0.010"},
      {"127.0.0.0x10", "127.0.0.0x10"},
      {"127.0.0.-10", "127.0.0.-10"},
      {"127.0.0.+10", "127.0.0.+10"},
      {"127.0 .0.010", "127.0 .0.010"},
      {"plc-01.local", "plc-01.local"},
      {"0127001", "0127001"},
      {"", ""},
      {"   ", "   "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainAddress(c.text), c.expected) << "\"" << c.text << "\"";
  }
}

// The plain form fits the 15 characters the connection allows an address.
TEST(PlainAddress, ManyLeadingZerosStillMakeAShortAddress) {
  EXPECT_EQ(PlainAddress("00000000000000000000127.0.0.0000000000000000000000000001"), "127.0.0.1");
}

TEST(IsIpv4Address, FourDecimalPartsOfAtMost255) {
  for (const char* text : {"127.0.0.1", "127.000.008.093", " 10.0.0.5 ", "0.0.0.0"}) {
    EXPECT_TRUE(IsIpv4Address(text)) << text;
  }
  for (const char* text :
       {"127.0.8.1234", "127.0.0.256", "1.2.3", "1.2.3.4.5", "127..0.1", "plc-01.local", ""}) {
    EXPECT_FALSE(IsIpv4Address(text)) << text;
  }
}

}  // namespace
