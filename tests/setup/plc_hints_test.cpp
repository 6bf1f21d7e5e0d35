#include "setup/plc_hints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snap7.h"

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

TEST(ConnectHintTest, APortThatNeverAnswersMayBeABusyCpu) {
  std::string silent =
      ConnectHint(static_cast<int>(errIsoRecvPacket) + SocketTimeoutError(), false, "127.0.0.5");
  EXPECT_TRUE(Says(silent, "never answered")) << silent;
  EXPECT_TRUE(Says(silent, "no free connection")) << silent;
  EXPECT_FALSE(Says(silent, "refused")) << silent;
  // A malformed answer to the connection request is named as one.
  EXPECT_TRUE(Says(ConnectHint(static_cast<int>(errIsoInvalidPDU), false, "x"), "no S7 at all"));
  // A LOGO!'s refusal says which LOGO!Soft TSAP goes where, and to swap them.
  std::string logo = ConnectHint(static_cast<int>(errIsoInvalidPDU), true, "x");
  EXPECT_TRUE(Says(logo, "Remote Properties (Client) goes into SPS-Local..:")) << logo;
  EXPECT_TRUE(Says(logo, "swap them")) << logo;
}

TEST(ReadHintTest, NamesTheCommonRefusals) {
  EXPECT_TRUE(Says(ReadHint(0x00C00000, 480), "no counter area"));
  EXPECT_TRUE(Says(ReadHint(0x00900000, 480), "no counter area"));
  EXPECT_TRUE(Says(ReadHint(0x01400000, 480), "PUT/GET"));
  EXPECT_TRUE(Says(ReadHint(0x00700000, 18), "PDU of 18 bytes"));
  EXPECT_TRUE(Says(ReadHint(0x000A006E, 480), "link failed"));
  EXPECT_TRUE(Says(ReadHint(0x00030000, 480), "malformed"));
}

TEST(PlcHintsTest, OrderCodesAndTsaps) {
  // The module type name decides; S7-200, S7-200 SMART and S7-1200 order
  // codes all begin "6ES7 2".
  struct Row {
    const char* ModuleType;
    const char* OrderCode;
    const char* Family;
  };
  const Row rows[] = {
      {"CPU 315-2 PN/DP", "6ES7 315-2EH14-0AB0", "S7-300"},
      {"CPU 1214C DC/DC/DC", "6ES7 214-1AG40-0XB0 ", "S7-1200"},
      {"CPU 224", "6ES7 214-1BD23-0XB0", "S7-200"},
      {"CPU ST40", "6ES7 288-1ST40-0AA0", "S7-200 SMART"},
      {"CPU 416-3", "6ES7 416-3XR05-0AB0", "S7-400"},
      {"CPU 1516-3 PN/DP", "6ES7 516-3AN01-0AB0", "S7-1500"},
      {"", "6ES7 214-1AG40-0XB0", ""},
      {"", "6ES7 315-2EH14-0AB0", "S7-300"},
      {"", "6ED1052-1MD08-0BA1", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(FamilyOfCpu(row.ModuleType, row.OrderCode), row.Family) << row.ModuleType;
  }
  EXPECT_EQ(HexWord(0x04D2), "04D2");
  EXPECT_EQ(TsapText(0x0102), "01.02");
  EXPECT_EQ(TsapText(0x20AF), "20.AF");
  EXPECT_EQ(RackSlotTsap(1, 0, 2), 0x0102);
  EXPECT_EQ(RackSlotTsap(2, 1, 3), 0x0223);
}

TEST(ValueReadHintTest, ExplainsAnS7_1200sRefusals) {
  ValueLine db;
  db.Address = "DB5.DBW4";
  db.Area = ValueArea::DataBlock;
  db.Block = 5;
  ValueLine marker;
  marker.Address = "MW20";
  marker.Area = ValueArea::Marker;
  const struct {
    int Code;
    const ValueLine* Value;
    bool Logo;
    std::vector<std::string> Parts;
  } cases[] = {
      {0x00900000,
       &db,
       false,
       {"the CPU refused the reads of DB5.DBW4, DB5.DBD8 and DB5.DBX0.3: DB5 lets no client read "
        "these bytes",
        "\"Optimized block access\"", "DB5's properties", "Offset column", "past the DB's end"}},
      {0x00900000,
       &marker,
       false,
       {"refused the reads of MW20: the bytes lie past the end of the markers"}},
      {0x00C00000, &db, false, {"the CPU has no DB5", "instance DB"}},
      {0x02300000, &marker, false, {"PUT/GET", "Connection mechanisms"}},
      {0x00700000, &db, false, {"PDU of 18 bytes holds not every value"}},
      {0x000A006E, &db, false, {"link failed"}},
  };
  for (const auto& c : cases) {
    std::string item = c.Value == &db ? "DB5.DBW4, DB5.DBD8 and DB5.DBX0.3" : "MW20";
    std::string hint = ValueReadHint(c.Code, *c.Value, item, c.Logo, 18);
    for (const std::string& part : c.Parts) EXPECT_TRUE(Says(hint, part)) << hint;
    // The counter read's advice has no place after a value read.
    EXPECT_FALSE(Says(hint, "Strt=")) << hint;
    EXPECT_FALSE(Says(hint, "counter area")) << hint;
  }
  // A LOGO!'s V memory is data block 1, but no optimized block.
  ValueLine v = db;
  v.Address = "VW900";
  v.Block = 1;
  std::string logo = ValueReadHint(0x00900000, v, "VW900", true, 480);
  EXPECT_TRUE(Says(logo, "refused the reads of VW900: the bytes lie past the end of the V memory"))
      << logo;
  EXPECT_FALSE(Says(logo, "Optimized")) << logo;
}

}  // namespace
