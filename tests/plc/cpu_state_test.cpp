// The CPU's state comes only from a list that is the state list, and every
// mode the list codes keeps the state it is a kind of.
#include "plc/cpu_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The list as Cli_ReadSZL hands it over: its header in host order, then
// `records` records of `length` bytes each, the first one's mode byte set.
TS7SZL StateList(int length, int records, unsigned char modeByte) {
  TS7SZL list{};
  list.Header.LENTHDR = static_cast<word>(length);
  list.Header.N_DR = static_cast<word>(records);
  list.Data[0] = 0x43;
  list.Data[1] = 0x02;
  list.Data[2] = 0xFF;
  list.Data[3] = modeByte;
  return list;
}

TEST(CpuStateTest, ReadsTheModeOnlyFromRecordsOfTheDocumentedLength) {
  struct Case {
    const char* Name;
    int Length;
    int Records;
    int Size;  // as Cli_ReadSZL returns it, the 4-byte header included
    bool Sound;
    int Mode;
  };
  const Case cases[] = {
      {"one record", 20, 1, 24, true, 8},
      {"two records", 20, 2, 44, true, 8},
      {"no record", 20, 0, 4, false, 0},
      {"no record, a record's bytes there", 20, 0, 24, false, 0},
      {"records of no length", 0, 1, 24, false, 0},
      {"a short record", 4, 1, 8, false, 0},
      {"a long record", 28, 1, 32, false, 0},
      {"fewer bytes than the records", 20, 1, 8, false, 0},
      {"more bytes than the records", 20, 1, 44, false, 0},
      {"the header alone", 20, 1, 4, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int mode = -1;
    EXPECT_EQ(CpuModeOfList(StateList(c.Length, c.Records, 0x08), c.Size, mode), c.Sound);
    if (c.Sound) {
      EXPECT_EQ(mode, c.Mode);
    }
  }
  // The high digit is the mode the CPU came from.
  int mode = -1;
  ASSERT_TRUE(CpuModeOfList(StateList(20, 1, 0x45), 24, mode));
  EXPECT_EQ(mode, 5);
}

TEST(CpuStateTest, EveryModeKeepsTheStateItIsAKindOf) {
  struct Case {
    int Mode;
    const char* State;
    int Number;
  };
  const Case cases[] = {
      {0x0, "", 0},        {0x1, "STOP", 4},    {0x2, "STOP", 4},      {0x3, "STOP", 4},
      {0x4, "STOP", 4},    {0x5, "STARTUP", 5}, {0x6, "STARTUP", 5},   {0x7, "STARTUP", 5},
      {0x8, "RUN", 8},     {0x9, "RUN", 8},     {0xA, "HOLD", 10},     {0xB, "LINK-UP", 11},
      {0xC, "UPDATE", 12}, {0xD, "DEFECT", 13}, {0xE, "SELFTEST", 14}, {0xF, "NO POWER", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    EXPECT_EQ(CpuModeState(c.Mode), c.State);
    EXPECT_EQ(CpuStateNumber(c.Mode), c.Number);
    // A mode of a state is named as that state, or as a kind of it.
    EXPECT_EQ(CpuModeName(c.Mode).rfind(c.State, 0), 0u) << CpuModeName(c.Mode);
  }
}

}  // namespace
