#include "setup/plc_hints.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool Says(const std::string& hint, const std::string& part) {
  return hint.find(part) != std::string::npos;
}

TEST(ConnectHintTest, TellsARefusalFromASilentPort) {
  // An ISO-level refusal: the PLC is there but will not take these values.
  std::string refused = ConnectHint(0x00010000, false, "127.0.0.5");
  EXPECT_TRUE(Says(refused, "wrong rack or slot")) << refused;
  EXPECT_TRUE(Says(refused, "--discover 127.0.0.5")) << refused;
  std::string logo = ConnectHint(0x000A006E, true, "127.0.0.5");
  EXPECT_TRUE(Says(logo, "TSAPs")) << logo;
  // A socket error alone: nothing answered.
  std::string unreachable = ConnectHint(0x00000071, false, "127.0.0.5");
  EXPECT_TRUE(Says(unreachable, "port 102/TCP")) << unreachable;
  EXPECT_TRUE(Says(ConnectHint(12001, false, "x"), "at most 15 characters"));
  EXPECT_EQ(ConnectHint(0, false, "x"), "");
}

TEST(ReadHintTest, NamesTheCommonRefusals) {
  EXPECT_TRUE(Says(ReadHint(0x00C00000, 480), "no counter area"));
  EXPECT_TRUE(Says(ReadHint(0x00900000, 480), "no counter area"));
  EXPECT_TRUE(Says(ReadHint(0x01400000, 480), "PUT/GET"));
  EXPECT_TRUE(Says(ReadHint(0x00700000, 18), "PDU of 18 bytes"));
  EXPECT_TRUE(Says(ReadHint(0x000A006E, 480), "link failed"));
}

TEST(PlcHintsTest, OrderCodesAndTsaps) {
  EXPECT_EQ(FamilyOfOrderCode("6ES7 315-2EH14-0AB0"), "S7-300");
  EXPECT_EQ(FamilyOfOrderCode("6ES7 214-1AG40-0XB0 "), "S7-1200");
  EXPECT_EQ(FamilyOfOrderCode("6ES7 416-3XR05-0AB0"), "S7-400");
  EXPECT_EQ(FamilyOfOrderCode("6ES7 516-3AN01-0AB0"), "S7-1500");
  EXPECT_EQ(FamilyOfOrderCode("6ED1052-1MD08-0BA1"), "");
  EXPECT_EQ(HexWord(0x04D2), "04D2");
  EXPECT_EQ(TsapText(0x0102), "01.02");
  EXPECT_EQ(TsapText(0x20AF), "20.AF");
  EXPECT_EQ(RackSlotTsap(1, 0, 2), 0x0102);
  EXPECT_EQ(RackSlotTsap(2, 1, 3), 0x0223);
}

}  // namespace
