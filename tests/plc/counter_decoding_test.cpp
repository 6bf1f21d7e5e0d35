#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plc/counter_acquisition.h"

namespace {

TEST(CounterDecoding, WordsAsIntAndBcd) {
  struct Case {
    const char* word;
    int32_t intValue;
    bool bcdIsNumber;
    int32_t bcdValue;
  };
  const Case cases[] = {
      {"0000", 0, true, 0},      {"0001", 1, true, 1},     {"0999", 2457, true, 999},
      {"1999", 6553, true, 999}, {"0123", 291, true, 123}, {"0099", 153, true, 99},
      {"FFFF", 65535, false, 0}, {"00A1", 161, false, 0},  {"F010", 61456, true, 10},
      {"8000", 32768, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(IntValue(c.word), c.intValue);
    int32_t value = -1;
    EXPECT_EQ(BcdValue(c.word, value), c.bcdIsNumber);
    if (c.bcdIsNumber) {
      EXPECT_EQ(value, c.bcdValue);
    }
  }
}

TEST(CounterDecoding, TypeOfCounterLine) {
  struct Case {
    const char* line;
    const char* type;
  };
  const Case cases[] = {
      {"", "Int"},
      {"Good parts", "Int"},
      {"Good parts;pcs;Bcd", "Bcd"},
      {"Good parts;Bcd", "Bcd"},
      {"Good parts;pcs;bcd", "Int"},
      {"Good parts;pcs;Bcd;", "Int"},
      {"Good parts;pcs;Bcd extra", "Bcd"},
      {"Good parts;pcs;Int", "Int"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CounterTypeOf(c.line), c.type) << c.line;
  }
}

TEST(CounterDecoding, OverrideFromParameterLineLastTestWins) {
  struct Case {
    const char* paramLine;
    const char* type;
  };
  const Case cases[] = {
      {"Line1.Prf Strt=0,No=4", ""},
      {"Line1.Prf Strt=0,No=4,Bcd", "Bcd"},
      {"Line1.Prf Strt=0,No=4,Int", "Int"},
      {"Line1.Prf Strt=0,No=4,Bcd,Trace", "Bcd"},
      {"Line1.Prf Strt=0,No=4,Int,Bcd x", "Int"},
      {"Line1.Prf Strt=0,No=4,Bcd ,Int,", "Int"},
      {"Line1.Prf Strt=0,No=4,Int ,Bcd,", "Bcd"},
      {"Line1.Prf Strt=0,No=4,bcd", ""},
      {"Line1.Prf Strt=0,No=4,Bcdx", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypeOverride(c.paramLine), c.type) << c.paramLine;
  }
}

TEST(CounterDecoding, NameAndUnit) {
  struct Case {
    const char* line;
    const char* name;
    const char* unit;
  };
  const Case cases[] = {
      {"", "", ""},
      {"Tool changes", "Tool changes", ""},
      {"Good parts;pcs;Bcd", "Good parts", "pcs"},
      {"Press strokes;;Int", "Press strokes", ""},
      {"Good parts;Bcd", "Good parts", "Bcd"},
      {";pcs", "", "pcs"},
      {"a;b;c;d", "a", "b"},
      {"Temp: hall;  C ", "Temp: hall", "  C "},
  };
  for (const Case& c : cases) {
    std::string name;
    std::string unit;
    SplitCounterLine(c.line, name, unit);
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(unit, c.unit) << c.line;
  }
}

TEST(CounterDecoding, RepliesHoldWhatTheNegotiatedPduAllows) {
  EXPECT_EQ(CountersPerReply(240), 111);
  EXPECT_EQ(CountersPerReply(480), 231);
  EXPECT_EQ(CountersPerReply(0), -9);
}

// What the library cannot do right is refused before it is asked; a client
// that never connected has no PDU, so nothing here reaches a PLC.
TEST(CounterWindow, ReadsTheLibraryCannotServeAreRefusedUnasked) {
  struct Case {
    int32_t start;
    int32_t items;
    int expected;
  };
  const int invalid = static_cast<int>(errCliInvalidParams);
  const int overPdu = static_cast<int>(errCliSizeOverPDU);
  const Case cases[] = {
      {-1, 1, invalid},
      {16777215, 2, invalid},
      {16777216, 1, invalid},
      {2147483600, 127, invalid},
      {-2147483647 - 1, 127, invalid},
      // Inside the 24 bits; an unconnected client's PDU holds no counter.
      {0, 1, overPdu},
      {16777215, 1, overPdu},
      {16777089, 127, overPdu},
  };
  S7Object client = Cli_Create();
  for (const Case& c : cases) {
    std::vector<uint8_t> window(3, 0xAA);
    EXPECT_EQ(ReadCounterWindow(client, c.start, c.items, window), c.expected)
        << c.start << ", " << c.items;
    EXPECT_EQ(window, std::vector<uint8_t>(static_cast<size_t>(c.items) * 2, 0));
  }
  Cli_Destroy(&client);
}

TEST(DumpBuffer, LinesOfSixteenAndFilledShortLine) {
  RunState state;
  std::vector<uint8_t> bytes(18);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 16 * 17);
  DumpBuffer(state, bytes.data(), 18);
  EXPECT_EQ(state.BufferHex,
            "00112233445566778899AABBCCDDEEFF"
            "0011");
  DumpBuffer(state, bytes.data(), 2);
  EXPECT_EQ(state.BufferHex, "0011");
  DumpBuffer(state, bytes.data(), 0);
  EXPECT_EQ(state.BufferHex, "");
}

}  // namespace
