#include "profile/value_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "profile/limits.h"
#include "profile/profile_reader.h"

namespace {

ValueLine Line(const std::string& text) {
  ValueLine value;
  value.Text = text;
  return value;
}

TEST(ValueLine, WhichLinesAreValueLines) {
  struct Case {
    const char* line;
    bool isValueLine;
  };
  const Case cases[] = {
      {"* DB5.DBW4: Parts good;pcs;Int", true},
      {"* MW20: Rejects", true},
      {"* EW64: Druck", true},
      {"* A4.0: Ventil", true},
      {"* VW4: Level", true},
      {"* db5.dbw4: typed in lower case", true},
      {"* %MW20: copied from TIA Portal", true},
      {"* DB5.DW4: a letter missing", true},
      {"* MW: no byte", true},
      {"* MX1.0: a bit as a data block writes it", true},
      {"* Z10: a counter line", false},
      {"* Motor1: a remark", false},
      {"* Anzahl: a remark", false},
      {"* Dbase: a remark", false},
      {"* Note without colon", false},
      {"* Note: a remark", false},
      {"* Counter 5: a remark", false},
      {"* e.g.: a remark", false},
      {"* z.B.: eine Bemerkung", false},
      {"* A note", false},
      {"* DB5 is no longer read: a remark", false},
      {"* DB5 no longer read", false},
      {"; * DB1.DBW0: commented out", false},
      {"  * Z10: a counter line after blanks stays a remark", false},
      // Lines meant as values are read or refused, never dropped.
      {"*MW20: no blank after the star", true},
      {"* MW 20: a blank inside, as STEP 7 writes it", true},
      {" * DB1.DBW0: the comment mark deleted, its blank left", true},
      {"*\tDB5.DBW4: a tab after the star", true},
      {"* DB5.DBW4 Parts good;pcs;Int", true},
      {"* \"Production\".PartsGood: a tag as TIA Portal shows it", true},
      {"* Production.PartsGood: without quotes", true},
      {"* P#DB5.DBX4.0 INT 1: an ANY pointer", true},
      // A timer only by its shape: "T" and digits.
      {"* T5: Cycle", true},
      {"* T0: Idle", true},
      {"* t5: typed in lower case", true},
      {"* Total: a remark", false},
      {"* T: a remark", false},
      {"* T1.5: a remark", false},
      {"* Takt 5: a remark", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValueLine(c.line), c.isValueLine) << c.line;
}

TEST(ValueLine, EveryAddressFormAndItsDefaultType) {
  struct Case {
    const char* line;
    ValueArea area;
    int32_t block;
    int32_t byte;
    int32_t bit;
    int32_t width;
    ValueType type;
  };
  const Case cases[] = {
      {"* DB5.DBX0.3: Motor on", ValueArea::DataBlock, 5, 0, 3, 1, ValueType::Bool},
      {"* DB5.DBB2: Step", ValueArea::DataBlock, 5, 2, -1, 1, ValueType::Byte},
      {"* DB5.DBW4: Parts", ValueArea::DataBlock, 5, 4, -1, 2, ValueType::Int},
      {"* DB65535.DBD65532: Last", ValueArea::DataBlock, 65535, 65532, -1, 4, ValueType::DInt},
      {"* M1.7: Flag", ValueArea::Marker, 0, 1, 7, 1, ValueType::Bool},
      {"* MB3: B", ValueArea::Marker, 0, 3, -1, 1, ValueType::Byte},
      {"* MW20: W", ValueArea::Marker, 0, 20, -1, 2, ValueType::Int},
      {"* MD24: D", ValueArea::Marker, 0, 24, -1, 4, ValueType::DInt},
      {"* I0.0: In", ValueArea::Input, 0, 0, 0, 1, ValueType::Bool},
      {"* E1.2: Ein", ValueArea::Input, 0, 1, 2, 1, ValueType::Bool},
      {"* IB2: In", ValueArea::Input, 0, 2, -1, 1, ValueType::Byte},
      {"* EW64: Druck", ValueArea::Input, 0, 64, -1, 2, ValueType::Int},
      {"* ID8: In", ValueArea::Input, 0, 8, -1, 4, ValueType::DInt},
      {"* Q0.1: Out", ValueArea::Output, 0, 0, 1, 1, ValueType::Bool},
      {"* A0.1: Aus", ValueArea::Output, 0, 0, 1, 1, ValueType::Bool},
      {"* QB1: Out", ValueArea::Output, 0, 1, -1, 1, ValueType::Byte},
      {"* AW2: Aus", ValueArea::Output, 0, 2, -1, 2, ValueType::Int},
      {"* AD4: Aus", ValueArea::Output, 0, 4, -1, 4, ValueType::DInt},
      {"* DB05.DBW004: leading zeros", ValueArea::DataBlock, 5, 4, -1, 2, ValueType::Int},
      // Timer n is the word at bytes 2n and 2n+1 of the timer area.
      {"* T5: Cycle", ValueArea::Timer, 0, 10, -1, 2, ValueType::S5Time},
      {"* T0: Idle", ValueArea::Timer, 0, 0, -1, 2, ValueType::S5Time},
      {"* T65535: Last", ValueArea::Timer, 0, 131070, -1, 2, ValueType::S5Time},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ValueLine value = Line(c.line);
    ASSERT_EQ(ParseValueLine(value, false), "");
    EXPECT_EQ(value.Area, c.area);
    EXPECT_EQ(value.Block, c.block);
    EXPECT_EQ(value.Byte, c.byte);
    EXPECT_EQ(value.Bit, c.bit);
    EXPECT_EQ(value.Width, c.width);
    EXPECT_EQ(value.Type, c.type);
  }
}

TEST(ValueLine, LogoVMemoryIsDataBlockOne) {
  struct Case {
    const char* line;
    int32_t byte;
    int32_t bit;
    int32_t width;
  };
  const Case cases[] = {{"* V0.3: Bit", 0, 3, 1},
                        {"* VB1: Byte", 1, -1, 1},
                        {"* VW2: Word", 2, -1, 2},
                        {"* VD4: DWord", 4, -1, 4}};
  for (const Case& c : cases) {
    ValueLine value = Line(c.line);
    ASSERT_EQ(ParseValueLine(value, true), "") << c.line;
    EXPECT_EQ(value.Area, ValueArea::DataBlock);
    EXPECT_EQ(value.Block, 1);
    EXPECT_EQ(value.Byte, c.byte);
    EXPECT_EQ(value.Bit, c.bit);
    EXPECT_EQ(value.Width, c.width);
  }
  ValueLine outsideLogo = Line("* VW2: Word");
  EXPECT_EQ(ParseValueLine(outsideLogo, false), "VW2 is V memory, which only a LOGO! has");
}

TEST(ValueLine, NameUnitAndTypeFields) {
  struct Case {
    const char* line;
    const char* name;
    const char* unit;
    ValueType type;
  };
  const Case cases[] = {
      {"* DB5.DBW4: Parts good;pcs;Int", "Parts good", "pcs", ValueType::Int},
      {"* DB5.DBW4: Parts good;pcs;Word", "Parts good", "pcs", ValueType::Word},
      {"* DB5.DBW4: Parts good;;Bcd", "Parts good", "", ValueType::Bcd},
      {"* DB5.DBW4: Parts good;pcs", "Parts good", "pcs", ValueType::Int},
      {"* DB5.DBW4: Parts good", "Parts good", "", ValueType::Int},
      {"* DB5.DBW4: ", "", "", ValueType::Int},
      {"* DB5.DBW4:", "", "", ValueType::Int},
      {"* DB5.DBD8: Energy;kWh;Real ", "Energy", "kWh", ValueType::Real},
      {"* DB5.DBD8: Count;;DWord", "Count", "", ValueType::DWord},
      {"* DB5.DBX0.3: Motor on;;Bool", "Motor on", "", ValueType::Bool},
      {"* T5: Cure;ms;Word", "Cure", "ms", ValueType::Word},
      {"* T5: Cure;ms;S5Time", "Cure", "ms", ValueType::S5Time},
      {"* MB1: Step;;Byte", "Step", "", ValueType::Byte},
      {"* MB1: Speed;;SInt", "Speed", "", ValueType::SInt},
      {"* MB1: Step;;USInt", "Step", "", ValueType::USInt},
      {"* MW2: Count;;UInt", "Count", "", ValueType::UInt},
      {"* MW2: Delay;ms;S5Time", "Delay", "ms", ValueType::S5Time},
      {"* MD4: Total;;UDInt", "Total", "", ValueType::UDInt},
      {"* MD4: Runtime;ms;Time", "Runtime", "ms", ValueType::Time},
      {"* MD4: Count;;Bcd", "Count", "", ValueType::Bcd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ValueLine value = Line(c.line);
    ASSERT_EQ(ParseValueLine(value, false), "");
    EXPECT_EQ(value.Name, c.name);
    EXPECT_EQ(value.Unit, c.unit);
    EXPECT_EQ(value.Type, c.type);
  }
}

TEST(ValueLine, FaultsNameTheTextAtFault) {
  struct Case {
    const char* line;
    const char* fault;
    const char* meant;
  };
  const Case cases[] = {
      {"* DB5.DW4: Parts", "DB5.DW4 is no address", "DB5.DBW4"},
      {"* DB5.W4: Parts", "DB5.W4 is no address", "DB5.DBW4"},
      {"* DB5DBW4: Parts", "DB5DBW4 is no address", "DB5.DBW4"},
      {"* DB5.DBX0.8: Bit", "DB5.DBX0.8 is no address", ""},
      {"* DB5.DBX0: Bit", "DB5.DBX0 is no address", ""},
      {"* db5.dbw4: Parts", "db5.dbw4 is no address", "DB5.DBW4"},
      {"* %MW20: Rejects", "%MW20 is no address", "MW20"},
      {"* MX1.0: Flag", "MX1.0 is no address", "M1.0"},
      {"* MW: Rejects", "MW is no address", ""},
      {"* DB0.DBW0: No block 0", "DB0.DBW0 is no address", ""},
      {"* MW65535: Past the end", "MW65535 is no address", ""},
      {"* MB123456: Too long", "MB123456 is no address", ""},
      {"* MW20:Rejects", "MW20 has no \": \" after it", ""},
      {"* DB5.DBW8: Energy;kWh;Real", "Real does not fit DB5.DBW8: a Real at byte 8 is DB5.DBD8",
       ""},
      {"* DB5.DBX4.0: Parts;pcs;Int", "Int does not fit DB5.DBX4.0: an Int at byte 4 is DB5.DBW4",
       ""},
      {"* DB5.DBB4: Parts;pcs;Int", "Int does not fit DB5.DBB4: an Int at byte 4 is DB5.DBW4", ""},
      {"* DB5.DBD4: Energy;kWh;Int", "Int does not fit DB5.DBD4: an Int at byte 4 is DB5.DBW4", ""},
      {"* DB5.DBX0.1: On;;Byte", "Byte does not fit DB5.DBX0.1: a Byte at byte 0 is DB5.DBB0", ""},
      {"* MB1: Step;;Bool", "Bool does not fit MB1: a Bool is one bit, such as M1.0", ""},
      {"* EW2: Druck;;DInt", "DInt does not fit EW2: a DInt at byte 2 is ED2", ""},
      {"* DB5.DBW 4: Parts;pcs;Real", "Real does not fit DB5.DBW4: a Real at byte 4 is DB5.DBD4",
       ""},
      {"* DB5.DBW4 Parts good;pcs;Int", "DB5.DBW4 has no \": \" after it", ""},
      {"* \"Production\".PartsGood: Parts good;pcs;Int",
       "\"Production\".PartsGood is a symbolic name, which the sensor cannot read: write its "
       "absolute address; in TIA Portal untick the DB's \"Optimized block access\" (Properties, "
       "Attributes), compile, and take the tag's offset from the DB editor's Offset column (an "
       "Int at offset 4.0 of DB5 is DB5.DBW4); a PLC tag's address stands in the tag table "
       "(%MW20 is MW20)",
       ""},
      {"* P#DB5.DBX4.0 INT 1: Parts good;pcs;Int",
       "P#DB5.DBX4.0 INT 1 is an ANY pointer, no address: write DB5.DBW4 (an Int at byte 4)", ""},
      {"* P#M10.0 REAL 2: Temperatures",
       "P#M10.0 REAL 2 is an ANY pointer to 2 values: write a value line for each, the first "
       "MD10 (a Real at byte 10)",
       ""},
      {"* P#DB5.DBX4.0 STRING 8: Name",
       "P#DB5.DBX4.0 STRING 8 is an ANY pointer, no address: write the address of the value it "
       "points at, as DB5.DBW4 for an Int at byte 4 of DB5",
       ""},
      {"* t5: Cycle;ms", "t5 is no address", "T5"},
      {"* T65536: Past the last", "T65536 is no address", ""},
      {"* T5: Cycle;ms;Int",
       "Int does not fit T5: a timer is read as S5Time, its time in ms, or as Word, the word the "
       "CPU keeps",
       ""},
      {"* DB5.DBW8: Energy;kWh;LReal",
       "LReal does not fit DB5.DBW8: an LReal at byte 8 is DB5.DBD8", ""},
      {"* DB5.DBB8: Total;;LInt", "LInt does not fit DB5.DBB8: an LInt at byte 8 is DB5.DBD8", ""},
      {"* DB5.DBX8.0: Total;;ULInt", "ULInt does not fit DB5.DBX8.0: a ULInt at byte 8 is DB5.DBD8",
       ""},
      {"* MW2: Speed;;SInt", "SInt does not fit MW2: an SInt at byte 2 is MB2", ""},
      {"* MD2: Count;;UInt", "UInt does not fit MD2: a UInt at byte 2 is MW2", ""},
      {"* MW2: Runtime;ms;Time", "Time does not fit MW2: a Time at byte 2 is MD2", ""},
      {"* MD2: Delay;ms;S5Time", "S5Time does not fit MD2: an S5Time at byte 2 is MW2", ""},
      {"* MB2: Count;;Bcd", "Bcd does not fit MB2: a Bcd at byte 2 is MW2", ""},
      // Its 8 bytes must end where an absolute read still reaches.
      {"* DB5.DBD65528: Total;;LReal", "", ""},
      {"* DB5.DBD65529: Total;;LReal",
       "LReal does not fit DB5.DBD65529, whose 8 bytes would end past byte 65535", ""},
      {"* DB5.DBW65530: Total;;LReal", "LReal does not fit DB5.DBW65530", ""},
      {"* DB5.DBD8: Energy;kWh;lreal", "lreal is no type", ""},
      {"* DB5.DBD8: Energy;kWh;Float", "Float is no type", ""},
      {"* DB5.DBD8: Energy;kWh;real", "real is no type", ""},
      {"* DB5.DBD8: Energy;kWh;Real;x", "Real;x is no type", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ValueLine value = Line(c.line);
    EXPECT_EQ(ParseValueLine(value, false), c.fault);
    EXPECT_EQ(AddressMeant(value.Address, false), c.meant);
  }
}

// Siemens' absolute notation has no letter for 8 bytes: the double word
// of the first byte names them, and the value is read whole.
TEST(ValueLine, EightByteTypesTakeEightBytesFromTheirDoubleWord) {
  struct Case {
    const char* line;
    ValueType type;
    int32_t byte;
    int32_t width;
  };
  const Case cases[] = {
      {"* DB5.DBD8: Energy;kWh;LReal", ValueType::LReal, 8, 8},
      {"* MD8: Total;;LInt", ValueType::LInt, 8, 8},
      {"* ID0: Pulses;;ULInt", ValueType::ULInt, 0, 8},
      {"* DB5.DBD8: Energy;kWh;Real", ValueType::Real, 8, 4},
      {"* DB5.DBD8: Count;;Bcd", ValueType::Bcd, 8, 4},
      {"* DB5.DBW8: Count;;Bcd", ValueType::Bcd, 8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ValueLine value = Line(c.line);
    ASSERT_EQ(ParseValueLine(value, false), "");
    EXPECT_EQ(value.Type, c.type);
    EXPECT_EQ(value.Width, c.width);
    EXPECT_EQ(value.Byte, c.byte);
  }
}

// Written as STEP 7 writes it, or with blanks around the star: the value
// is read, under the address alone.
TEST(ValueLine, BlanksAroundTheStarAndInsideTheAddressAreRead) {
  for (const char* text : {"* DB5.DBW 4: Parts good;pcs;Int", " * DB5.DBW4: Parts good;pcs;Int",
                           "*\tDB5.DBW4: Parts good;pcs;Int", "*DB5.DBW4 : Parts good;pcs;Int",
                           "* DB 5.DBW 4: Parts good;pcs;Int"}) {
    SCOPED_TRACE(text);
    ValueLine value = Line(text);
    ASSERT_EQ(ParseValueLine(value, false), "");
    EXPECT_EQ(value.Address, "DB5.DBW4");
    EXPECT_EQ(value.Byte, 4);
    EXPECT_EQ(value.Name, "Parts good");
    EXPECT_EQ(value.Unit, "pcs");
    EXPECT_EQ(value.Type, ValueType::Int);
  }
}

// Limits stand at a line's end: the line is read whole, however long its
// name, or refused; never cut.
TEST(ValueLine, LongLinesAreReadWholeOrRefused) {
  ValueLine oven = Line(
      "* DB5.DBD8: Oven temperature of zone 3, upper heating element on the north side, press "
      "line 2;C;Real warn=~:190 crit=~:200");
  ASSERT_EQ(ParseValueLine(oven, false), "");
  EXPECT_EQ(oven.Unit, "C");
  EXPECT_EQ(oven.Limits.Warn.Text, "~:190");
  EXPECT_EQ(oven.Limits.Crit.Text, "~:200");

  const std::string head = "* MW20: ";
  const std::string tail = ";pcs;Int crit=~:5";
  std::string name(ProfileLineLimit - head.size() - tail.size(), 'n');
  ValueLine longest = Line(head + name + tail);
  ASSERT_EQ(ParseValueLine(longest, false), "");
  EXPECT_EQ(longest.Name, name);
  EXPECT_EQ(longest.Limits.Crit.Text, "~:5");

  ValueLine tooLong = Line(head + name + "n" + tail);
  EXPECT_EQ(ParseValueLine(tooLong, false),
            "the line is 4097 bytes long, more than the 4096 a counter or value line may hold");
  EXPECT_FALSE(HasLimits(tooLong.Limits));
}

// Limits written in the type's place: every type the address takes is
// named with the bytes it reads, for a guessed one reads another number.
TEST(ValueLine, LimitsBeforeTheTypeNameEveryTypeThatFits) {
  const std::pair<const char*, const char*> cases[] = {
      {"* DB5.DBD8: Oven;C;warn=~:190",
       "limits follow the type word: write the type DB5.DBD8 has in the PLC, then warn=~:190; "
       "the bytes are read as that type, and the same bytes are another number in each: DWord, "
       "DInt, UDInt, Real, Time or Bcd read its 4 bytes, LInt, ULInt or LReal 8 bytes from byte "
       "8"},
      {"* MW4: Level;mm;crit=~:100 warn=~:90",
       "limits follow the type word: write the type MW4 has in the PLC, then crit=~:100 "
       "warn=~:90; the bytes are read as that type, and the same bytes are another number in "
       "each: Word, Int, UInt, Bcd or S5Time read its 2 bytes"},
      {"* IB0: Step;;warn=5",
       "limits follow the type word: write the type IB0 has in the PLC, then warn=5; the bytes "
       "are read as that type, and the same bytes are another number in each: Byte, SInt or "
       "USInt read its byte"},
      {"* T5: Cure;ms;warn=~:9000",
       "limits follow the type word: write the type T5 has in the PLC, then warn=~:9000; the "
       "bytes are read as that type, and the same bytes are another number in each: Word or "
       "S5Time read its 2 bytes"},
      // Where 8 bytes would end past the last byte, only the double word's types.
      {"* MD65530: Total;;warn=5",
       "limits follow the type word: write the type MD65530 has in the PLC, then warn=5; the "
       "bytes are read as that type, and the same bytes are another number in each: DWord, "
       "DInt, UDInt, Real, Time or Bcd read its 4 bytes"},
      {"* DB5.DBX0.3: Motor on;;crit=1:1", "limits follow the type word: write Bool crit=1:1"},
  };
  for (const auto& c : cases) {
    ValueLine value = Line(c.first);
    EXPECT_EQ(ParseValueLine(value, false), c.second) << c.first;
  }
}

TEST(ValueLine, RunNamesTheFirstFaultyLineAndTheLimit) {
  RunState state;
  for (const char* text : {"* MW20: Good", "* DB5.DW4: Bad", "* MW: Bad too"}) {
    state.ValueLines.push_back(Line(text));
    state.ValueLines.back().Source = "Press4.Prf";
    state.ValueLines.back().LineNumber = static_cast<int64_t>(state.ValueLines.size()) + 4;
  }
  ParseValueLines(state, false);
  EXPECT_EQ(state.ValueLineFault, "Press4.Prf line 6: DB5.DW4 is no address");

  state.ValueLines.clear();
  for (int i = 0; i < MaxValueLines + 1; ++i) {
    state.ValueLines.push_back(Line("* MB" + std::to_string(i) + ": Byte"));
    state.ValueLines.back().Source = "Many.Prf";
    state.ValueLines.back().LineNumber = i + 1;
  }
  ParseValueLines(state, false);
  EXPECT_EQ(state.ValueLineFault, "Many.Prf line 128: more than 127 value lines");
  state.ValueLines.pop_back();
  ParseValueLines(state, false);
  EXPECT_EQ(state.ValueLineFault, "");
}

}  // namespace
