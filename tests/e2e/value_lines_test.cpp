// Value lines against the simulated PLC: data blocks, markers, inputs and
// outputs of an S7-1200, an S7-300 and a LOGO!, every type at its limits, in
// every form; the reads' failures named by address; the requests a plan takes.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "plcsim_faults.h"
#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "support/sensor.h"
#include "support/value_channels.h"

namespace {

// An S7-1200 as a plant has it: values in a data block, a marker word, an
// input word; no counter area.
const char* const Press4 =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 1\r\n"
    "Description: Press 4\r\n"
    "* DB5.DBW4: Parts good;pcs;Int\r\n"
    "* DB5.DBD8: Energy;kWh;Real\r\n"
    "* DB5.DBX0.3: Motor on;;Bool\r\n"
    "* MW20: Rejects;pcs\r\n"
    "* IW64: Pressure raw\r\n";

const std::vector<std::string> Press4Memory = {
    "--cpu",         "s7-1200", "--set",  "DB5.DBW4=0xFFFE", "--set",      "DB5.DBD8=21.5", "--set",
    "DB5.DBB0=0x08", "--set",   "MW20=7", "--set",           "IW64=27648", "--db",          "5:12"};

const char* const Press4Xml[] = {"",
                                 "<Prtg>",
                                 "",
                                 "<Result><Channel>DB5.DBW4: Parts good</Channel>",
                                 "<Unit>Custom</Unit>",
                                 "<CustomUnit>pcs</CustomUnit>",
                                 "<Value>-2</Value></Result>",
                                 "",
                                 "<Result><Channel>DB5.DBD8: Energy</Channel>",
                                 "<Unit>Custom</Unit>",
                                 "<CustomUnit>kWh</CustomUnit>",
                                 "<Float>1</Float>",
                                 "<Value>21.5</Value></Result>",
                                 "",
                                 "<Result><Channel>DB5.DBX0.3: Motor on</Channel>",
                                 "<Value>1</Value></Result>",
                                 "",
                                 "<Result><Channel>MW20: Rejects</Channel>",
                                 "<Unit>Custom</Unit>",
                                 "<CustomUnit>pcs</CustomUnit>",
                                 "<Value>7</Value></Result>",
                                 "",
                                 "<Result><Channel>IW64: Pressure raw</Channel>",
                                 "<Value>27648</Value></Result>",
                                 "",
                                 "<Text>(SPS) Press 4: 5 Values</Text>",
                                 "",
                                 "</Prtg>",
                                 ""};

// The Xml form's error block after the result block has begun.
std::string XmlError(const std::string& text) {
  return Lines(
      {"", "<Prtg>", "<Error>1</Error>", "<Text>" + text + "</Text>", "", "", "</Prtg>", ""});
}

std::string XmlFatal(const std::string& text) {
  return Lines({"<Prtg>", "", "<Error>1</Error>", "<Text>" + text + "</Text>", "", "</Prtg>"});
}

// A profile with one value line more than the run reads.
std::string ManyValueLines() {
  std::string profile = "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\n";
  for (int i = 0; i <= 127; ++i) profile += "* MB" + std::to_string(i) + ": Byte\r\n";
  return profile;
}

std::string OneValueLine(const std::string& line) {
  return "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\n" + line + "\r\n";
}

// Error 1009 for line 4 in the ConText form.
std::string Invalid(const std::string& reason) {
  return Lines({"Error 1009: Value line invalid, Line1.Prf line 4: " + reason});
}

// What the run says of a tag written as TIA Portal shows it, block named so.
std::string Symbolic(const std::string& block) {
  return block +
         ".PartsGood is a symbolic name, which the sensor cannot read: write its absolute "
         "address; in TIA Portal untick the DB's \"Optimized block access\" (Properties, "
         "Attributes), compile, and take the tag's offset from the DB editor's Offset column (an "
         "Int at offset 4.0 of DB5 is DB5.DBW4); a PLC tag's address stands in the tag table "
         "(%MW20 is MW20)";
}

// DB5's line first, then 20 bytes of DB2 with gaps: DB2's 20 items fill the
// first request, DB5's item the second.
// More bytes of DB2 than one reply holds: DB2's first items in one request,
// DB5's item in the next.
std::string TwoRefusedBlocks() {
  std::string profile = OneValueLine("* DB5.DBW0: First");
  for (int i = 0; i < 40; ++i) profile += "* DB2.DBD" + std::to_string(12 * i) + ": Double\r\n";
  return profile;
}

struct ValueCase {
  const char* Name;
  const char* Installation;  // Vantrel.ini
  std::string Profile;       // Line1.Prf; "{ip}" becomes the simulator's address
  std::vector<std::string> Args;
  std::vector<std::string> PlcOptions;
  std::string Stdout;
  int ExitStatus;
};

const ValueCase Cases[] = {
    {"S7_1200ValuesXml",
     "",
     Press4,
     {"Line1.Prf"},
     Press4Memory,
     Lines(std::vector<std::string>(std::begin(Press4Xml), std::end(Press4Xml))),
     0},
    {"S7_1200ValuesStatistic",
     "Output=Statistic",
     Press4,
     {"Line1.Prf"},
     Press4Memory,
     Lines({"Message.DB5.DBW4__Parts_good: DB5.DBW4: Parts good (pcs)",
            "Statistic.DB5.DBW4__Parts_good: -2", "",
            "Message.DB5.DBD8__Energy: DB5.DBD8: Energy (kWh)", "Statistic.DB5.DBD8__Energy: 21.5",
            "", "Message.DB5.DBX0.3__Motor_on: DB5.DBX0.3: Motor on (#)",
            "Statistic.DB5.DBX0.3__Motor_on: 1", "", "Message.MW20__Rejects: MW20: Rejects (pcs)",
            "Statistic.MW20__Rejects: 7", "", "Message.IW64__Pressure_raw: IW64: Pressure raw (#)",
            "Statistic.IW64__Pressure_raw: 27648", "", "# (SPS) Press 4: 5 Values", ""}),
     0},
    {"S7_1200ValuesConText",
     "Output=ConText",
     Press4,
     {"Line1.Prf"},
     Press4Memory,
     Lines({"ConText.DB5.DBW4__Parts_good -2, <DB5.DBW4: Parts good (pcs)>",
            "ConText.DB5.DBD8__Energy 21.5, <DB5.DBD8: Energy (kWh)>",
            "ConText.DB5.DBX0.3__Motor_on 1, <DB5.DBX0.3: Motor on (#)>",
            "ConText.MW20__Rejects 7, <MW20: Rejects (pcs)>",
            "ConText.IW64__Pressure_raw 27648, <IW64: Pressure raw (#)>",
            "# (SPS) Press 4: 5 Values", ""}),
     0},
    {"S7_1200ValuesPlugin",
     "Output=Plugin",
     Press4,
     {"Line1.Prf"},
     Press4Memory,
     Lines({"S7 COUNTERS OK - (SPS) Press 4: 5 Values | 'DB5.DBW4 Parts good'=-2;;;; "
            "'DB5.DBD8 Energy'=21.5;;;; 'DB5.DBX0.3 Motor on'=1;;;; 'MW20 Rejects'=7;;;; "
            "'IW64 Pressure raw'=27648;;;;",
            "DB5.DBW4: Parts good = -2 pcs", "DB5.DBD8: Energy = 21.5 kWh",
            "DB5.DBX0.3: Motor on = 1", "MW20: Rejects = 7 pcs", "IW64: Pressure raw = 27648"},
           "\n"),
     0},
    // Each type at its limits; German mnemonics; the bit in the middle of a
    // byte whose other bits are set.
    {"TypesAtTheirLimits",
     "Output=ConText",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\nDescription: Limits\r\n"
     "* DB2.DBX1.4: Off;;Bool\r\n* DB2.DBB2: Byte\r\n* DB2.DBW4: Word;;Word\r\n"
     "* DB2.DBW6: Int low;;Int\r\n* DB2.DBW8: Int high\r\n* DB2.DBD10: DWord;;DWord\r\n"
     "* DB2.DBD14: DInt low\r\n* DB2.DBD18: DInt high;;DInt\r\n* DB2.DBD22: Tiny;;Real\r\n"
     "* DB2.DBW26: Count;;Bcd\r\n* EB0: Eingang\r\n* AW2: Ausgang\r\n* A4.7: Ventil\r\n"
     "* QD8: Output;;DWord\r\n* MD100: Negative;;Real\r\n",
     {"Line1.Prf"},
     {"--cpu", "s7-1200",
      "--set", "DB2.DBB1=0xEF",
      "--set", "DB2.DBB2=255",
      "--set", "DB2.DBW4=65535",
      "--set", "DB2.DBW6=-32768",
      "--set", "DB2.DBW8=32767",
      "--set", "DB2.DBD10=0xFFFFFFFF",
      "--set", "DB2.DBD14=-2147483648",
      "--set", "DB2.DBD18=2147483647",
      "--set", "DB2.DBD22=1e-45",
      "--set", "DB2.DBW26=0x0999",
      "--set", "EB0=0x81",
      "--set", "AW2=0x1234",
      "--set", "AB4=0x80",
      "--set", "QD8=4000000000",
      "--set", "MD100=-0.125"},
     Lines({"ConText.DB2.DBX1.4__Off 0, <DB2.DBX1.4: Off (#)>",
            "ConText.DB2.DBB2__Byte 255, <DB2.DBB2: Byte (#)>",
            "ConText.DB2.DBW4__Word 65535, <DB2.DBW4: Word (#)>",
            "ConText.DB2.DBW6__Int_low -32768, <DB2.DBW6: Int low (#)>",
            "ConText.DB2.DBW8__Int_high 32767, <DB2.DBW8: Int high (#)>",
            "ConText.DB2.DBD10__DWord 4294967295, <DB2.DBD10: DWord (#)>",
            "ConText.DB2.DBD14__DInt_low -2147483648, <DB2.DBD14: DInt low (#)>",
            "ConText.DB2.DBD18__DInt_high 2147483647, <DB2.DBD18: DInt high (#)>",
            "ConText.DB2.DBD22__Tiny 0, <DB2.DBD22: Tiny (#)>",
            "ConText.DB2.DBW26__Count 999, <DB2.DBW26: Count (#)>",
            "ConText.EB0__Eingang 129, <EB0: Eingang (#)>",
            "ConText.AW2__Ausgang 4660, <AW2: Ausgang (#)>",
            "ConText.A4.7__Ventil 1, <A4.7: Ventil (#)>",
            "ConText.QD8__Output 4000000000, <QD8: Output (#)>",
            "ConText.MD100__Negative -0.125, <MD100: Negative (#)>", "# (SPS) Limits: 15 Values",
            ""}),
     0},
    // The window's counters first, then the values.
    {"CountersAndValues",
     "",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nDescription: Press 3\r\n"
     "* Z10: Parts good;pcs\r\n* MW20: Rejects;pcs\r\n",
     {"Line1.Prf", "Strt=10,No=1"},
     {"10=1234", "--set", "MW20=5"},
     Lines({"", "<Prtg>", "", "<Result><Channel>Z10: Parts good</Channel>", "<Unit>Custom</Unit>",
            "<CustomUnit>pcs</CustomUnit>", "<Value>1234</Value></Result>", "",
            "<Result><Channel>MW20: Rejects</Channel>", "<Unit>Custom</Unit>",
            "<CustomUnit>pcs</CustomUnit>", "<Value>5</Value></Result>", "",
            "<Text>(SPS) Press 3: Counter-Values,Strt=10,No=1 + 1 Value</Text>", "", "</Prtg>",
            ""}),
     0},
    {"LogoVMemory",
     "Output=ConText",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 0\r\nSPS-Type...: LOGO!\r\n"
     "SPS-Local..: 10.00\r\nSPS-Remote.: 20.00\r\nDescription: Pump\r\n"
     "* VW0: Level;cm\r\n* V2.1: Pump on\r\n* VD4: Hours;h;DWord\r\n",
     {"Line1.Prf"},
     {"--set", "DB1.DBW0=120", "--set", "DB1.DBB2=0x02", "--set", "DB1.DBD4=70000"},
     Lines({"ConText.VW0__Level 120, <VW0: Level (cm)>",
            "ConText.V2.1__Pump_on 1, <V2.1: Pump on (#)>",
            "ConText.VD4__Hours 70000, <VD4: Hours (h)>", "# (SPS) Pump: 3 Values", ""}),
     0},

    // What the CPU refuses, named by the address it concerns.
    {"DataBlockMissing",
     "",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\n"
     "Description: D\r\n* MW20: Rejects\r\n* DB9.DBW0: Parts\r\n",
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     XmlError("DB9.DBW0-Read: SPS CPU : Item not available"),
     0},
    {"PastTheBlocksEndPlugin",
     "Output=Plugin",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\n"
     "SPS-Slot...: 1\r\nDescription: D\r\n* DB5.DBW10: Parts\r\n",
     {"Line1.Prf"},
     {"--cpu", "s7-1200", "--db", "5:11"},
     Lines({"S7 COUNTERS CRITICAL - DB5.DBW10-Read: SPS CPU : Address out of range"}, "\n"),
     2},
    {"OptimizedBlock",
     "Output=Statistic",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\n"
     "SPS-Slot...: 1\r\nDescription: D\r\n* DB5.DBW4: Parts\r\n",
     {"Line1.Prf"},
     With(Press4Memory, {"--optimized-db", "5"}),
     Lines({"# Error: DB5.DBW4-Read: SPS CPU : Address out of range", ""}),
     0},
    {"PutGetOffPlugin",
     "Output=Plugin",
     Press4,
     {"Line1.Prf"},
     With(Press4Memory, {plcsim::kPutGetOff}),
     Lines({"S7 COUNTERS CRITICAL - DB5.DBW4-Read: SPS CLI : function refused by CPU (Unknown "
            "error)"},
           "\n"),
     2},
    {"RealNotANumber",
     "Output=ConText",
     Press4,
     {"Line1.Prf"},
     With(Press4Memory, {"--set", "DB5.DBD8=nan"}),
     Lines({"# Error: DB5.DBD8: Real is not a number (7FC00000)", ""}),
     0},
    {"RealInfinitePlugin",
     "Output=Plugin",
     Press4,
     {"Line1.Prf"},
     With(Press4Memory, {"--set", "DB5.DBD8=-inf"}),
     Lines({"S7 COUNTERS CRITICAL - DB5.DBD8: Real is infinite (FF800000)"}, "\n"),
     2},
    {"BcdWithADigitAboveNine",
     "Output=ConText",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\n* DB5.DBW4: Count;;Bcd\r\n",
     {"Line1.Prf"},
     With(Press4Memory, {"--set", "DB5.DBW4=0x12AB"}),
     Lines({"# Error: DB5.DBW4: no BCD number (word 12AB)", ""}),
     0},
    {"CounterWindowOnACpuWithoutCounters",
     "Output=ConText",
     Press4,
     {"Line1.Prf", "Strt=0,No=2"},
     Press4Memory,
     Lines({"# Error: Z-Read: SPS CPU : Item not available", ""}),
     0},

    // Lines the run cannot read: nothing is asked of the PLC.
    {"MissingLetterInAddress",
     "",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\n"
     "Description: D\r\n* DB5.DW4: Parts\r\n",
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     XmlFatal("Error 1009: Value line invalid, Line1.Prf line 5: DB5.DW4 is no address"),
     0},
    {"BitNumberEight",
     "Output=ConText",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\n"
     "* MW2: Good\r\n* DB5.DBX0.8: Bit\r\n",
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Lines({"Error 1009: Value line invalid, Line1.Prf line 5: DB5.DBX0.8 is no address"}),
     0},
    {"LowerCasePlugin",
     "Output=Plugin",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\n"
     "* db5.dbw4: Parts\r\n",
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Lines({"S7 COUNTERS UNKNOWN - Error 1009: Value line invalid, Line1.Prf line 4: db5.dbw4 is "
            "no address"},
           "\n"),
     3},
    {"MnemonicWithoutByte",
     "Output=Statistic",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\n"
     "SPS-Slot...: 1\r\n* MW: Rejects\r\n",
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Lines({"Error 1009: Value line invalid, Line1.Prf line 4: MW is no address"}),
     0},
    {"VMemoryOutsideALogo",
     "Output=ConText",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\n* VW0: Level\r\n",
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Lines({"Error 1009: Value line invalid, Line1.Prf line 4: VW0 is V memory, which only a "
            "LOGO! has"}),
     0},
    {"MoreThan127ValueLines",
     "Output=ConText",
     ManyValueLines(),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Lines({"Error 1009: Value line invalid, Line1.Prf line 131: more than 127 value lines"}),
     0},
    // A type that does not fit names the address of that type at that byte.
    {"TypeDoesNotFit",
     "",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\n"
     "* DB5.DBW8: Energy;kWh;Real\r\n",
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     XmlFatal("Error 1009: Value line invalid, Line1.Prf line 4: Real does not fit DB5.DBW8: a "
              "Real at byte 8 is DB5.DBD8"),
     0},
    {"IntOnTheOffsetsBit",
     "Output=ConText",
     OneValueLine("* DB5.DBX4.0: Parts good;pcs;Int"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Invalid("Int does not fit DB5.DBX4.0: an Int at byte 4 is DB5.DBW4"),
     0},
    {"IntOnAByte",
     "Output=ConText",
     OneValueLine("* DB5.DBB4: Parts good;pcs;Int"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Invalid("Int does not fit DB5.DBB4: an Int at byte 4 is DB5.DBW4"),
     0},

    // Lines meant as values are read, however a person wrote them; the
    // remarks stay remarks.
    {"LinesMeantAsValuesAreRead",
     "Output=ConText",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\nDescription: Press 4\r\n"
     "* Motor1: old drive, taken out\r\n* Anzahl: Stueck\r\n* Note: values of press 4\r\n"
     "* Counter 5: not used\r\n* DB5.DBW 4: Parts good;pcs;Int\r\n"
     " * DB1.DBW0: Parts;pcs;Int\r\n*\tDB5.DBD8: Energy;kWh;Real\r\n*MW20: Rejects;pcs\r\n",
     {"Line1.Prf"},
     With(Press4Memory, {"--db", "1:2", "--set", "DB1.DBW0=3"}),
     Lines({"ConText.DB5.DBW4__Parts_good -2, <DB5.DBW4: Parts good (pcs)>",
            "ConText.DB1.DBW0__Parts 3, <DB1.DBW0: Parts (pcs)>",
            "ConText.DB5.DBD8__Energy 21.5, <DB5.DBD8: Energy (kWh)>",
            "ConText.MW20__Rejects 7, <MW20: Rejects (pcs)>", "# (SPS) Press 4: 4 Values", ""}),
     0},
    // ... or refused with what to write, never dropped.
    {"SymbolicNameAsTiaPortalShowsIt",
     "",
     OneValueLine("* \"Production\".PartsGood: Parts good;pcs;Int"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     XmlFatal("Error 1009: Value line invalid, Line1.Prf line 4: " + Symbolic("\"Production\"")),
     0},
    {"SymbolicNameWithoutQuotesPlugin",
     "Output=Plugin",
     OneValueLine("* Production.PartsGood: Parts good;pcs;Int"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Lines({"S7 COUNTERS UNKNOWN - Error 1009: Value line invalid, Line1.Prf line 4: " +
            Symbolic("Production")},
           "\n"),
     3},
    {"AnyPointer",
     "Output=ConText",
     OneValueLine("* P#DB5.DBX4.0 INT 1: Parts good;pcs;Int"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Invalid("P#DB5.DBX4.0 INT 1 is an ANY pointer, no address: write DB5.DBW4 (an Int at byte "
             "4)"),
     0},

    // A refused block is named by its first value line in the profile, not
    // by the first item in address order, across requests too.
    {"OptimizedBlockNamedByItsFirstLine",
     "Output=ConText",
     Press4,
     {"Line1.Prf"},
     With(Press4Memory, {"--optimized-db", "5"}),
     Lines({"# Error: DB5.DBW4-Read: SPS CPU : Address out of range", ""}),
     0},
    {"RefusalsInTwoRequestsNamedByTheFirstLine",
     "Output=ConText",
     TwoRefusedBlocks(),
     {"Line1.Prf"},
     {"--cpu", "s7-1200", "--db", "2:480", "--db", "5:2", "--optimized-db", "2", "--optimized-db",
      "5"},
     Lines({"# Error: DB5.DBW0-Read: SPS CPU : Address out of range", ""}),
     0},
    // Timers' faults, named by the timer.
    {"TimerDigitAboveNine",
     "Output=ConText",
     OneValueLine("* T8: Cycle;ms"),
     {"Line1.Prf"},
     {"--set", "T8=0x12A4"},
     Lines({"# Error: T8: no S5Time (word 12A4)", ""}),
     0},
    {"TimerDigitAboveNinePlugin",
     "Output=Plugin",
     OneValueLine("* T8: Cycle;ms"),
     {"Line1.Prf"},
     {"--set", "T8=0x1A34"},
     Lines({"S7 COUNTERS CRITICAL - T8: no S5Time (word 1A34)"}, "\n"),
     2},
    // As an S7-1200, whose IEC timers live in data blocks.
    {"CpuWithoutTimerArea",
     "Output=ConText",
     OneValueLine("* T5: Cycle;ms"),
     {"Line1.Prf"},
     {plcsim::kNoTimerArea},
     Lines({"# Error: T5-Read: SPS CPU : Item not available", ""}),
     0},
    {"TimerPastTheCpus",
     "Output=ConText",
     OneValueLine("* T300: Cycle;ms"),
     {"Line1.Prf"},
     {},
     Lines({"# Error: T300-Read: SPS CPU : Address out of range", ""}),
     0},
    {"TypeThatFitsNoTimer",
     "Output=ConText",
     OneValueLine("* T5: Cycle;ms;Int"),
     {"Line1.Prf"},
     {},
     Invalid("Int does not fit T5: a timer is read as S5Time, its time in ms, or as Word, the "
             "word the CPU keeps"),
     0},
};

class ValueLines : public ::testing::TestWithParam<size_t> {};

TEST_P(ValueLines, WritesExactlyWhatTheHostReads) {
  const ValueCase& c = Cases[GetParam()];
  ProcessResult result = RunAgainstSimulatedPlc("127.0.18." + std::to_string(10 + GetParam()),
                                                c.Installation, c.Profile, c.PlcOptions, c.Args);

  EXPECT_EQ(result.Stdout, c.Stdout);
  EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
  ExpectWellFormedIfXml(result.Stdout);
}

INSTANTIATE_TEST_SUITE_P(Table, ValueLines, ::testing::Range<size_t>(0, std::size(Cases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(Cases[row.param].Name);
                         });

// Every address form and every type at its limits, in each of the four
// forms: the channel texts are the same, the form around them the host's.

const ValueChannel Limits[] = {
    {"DB2.DBX1.4", "Off", "", "Bool", "0", "DB2.DBX1.4__Off"},
    {"DB2.DBB2", "Byte", "", "", "255", "DB2.DBB2__Byte"},
    {"DB2.DBW4", "Word", "", "Word", "65535", "DB2.DBW4__Word"},
    {"DB2.DBW6", "Int low", "", "Int", "-32768", "DB2.DBW6__Int_low"},
    {"DB2.DBD10", "DWord", "kWh", "DWord", "4294967295", "DB2.DBD10__DWord"},
    {"DB2.DBD14", "DInt low", "", "", "-2147483648", "DB2.DBD14__DInt_low"},
    {"DB2.DBD18", "Energy", "kWh", "Real", "21.5", "DB2.DBD18__Energy"},
    {"DB2.DBW26", "Count", "pcs", "Bcd", "999", "DB2.DBW26__Count"},
    {"M3.5", "Flag", "", "", "1", "M3.5__Flag"},
    {"MB4", "Step", "", "Byte", "128", "MB4__Step"},
    {"MW6", "Int high", "", "", "32767", "MW6__Int_high"},
    {"MD8", "DInt high", "", "DInt", "2147483647", "MD8__DInt_high"},
    {"I0.1", "In", "", "", "1", "I0.1__In"},
    {"E0.2", "Ein", "", "Bool", "0", "E0.2__Ein"},
    {"IB1", "In byte", "", "", "129", "IB1__In_byte"},
    {"EW2", "Druck", "mbar", "", "-2", "EW2__Druck"},
    {"ID4", "In double", "", "DWord", "305419896", "ID4__In_double"},
    {"Q0.7", "Out", "", "", "1", "Q0.7__Out"},
    {"A1.0", "Aus", "", "", "0", "A1.0__Aus"},
    {"QB2", "Out byte", "", "", "0", "QB2__Out_byte"},
    {"AW4", "Ausgang", "", "Word", "4660", "AW4__Ausgang"},
    {"AD8", "Tiny", "", "Real", "0", "AD8__Tiny"},
};

const std::vector<std::string> LimitMemory = {"--cpu", "s7-1200",
                                              "--set", "DB2.DBB1=0xEF",
                                              "--set", "DB2.DBB2=255",
                                              "--set", "DB2.DBW4=65535",
                                              "--set", "DB2.DBW6=-32768",
                                              "--set", "DB2.DBD10=0xFFFFFFFF",
                                              "--set", "DB2.DBD14=-2147483648",
                                              "--set", "DB2.DBD18=21.5",
                                              "--set", "DB2.DBW26=0x0999",
                                              "--set", "MB3=0x20",
                                              "--set", "MB4=128",
                                              "--set", "MW6=32767",
                                              "--set", "MD8=2147483647",
                                              "--set", "IB0=0x02",
                                              "--set", "IB1=129",
                                              "--set", "IW2=0xFFFE",
                                              "--set", "ID4=0x12345678",
                                              "--set", "QB0=0x80",
                                              "--set", "QB1=0xFE",
                                              "--set", "QW4=0x1234",
                                              "--set", "QD8=1e-45"};

TEST(ValueForms, EveryAddressFormAndTypeAtItsLimitsInEveryForm) {
  const std::vector<ValueChannel> channels(std::begin(Limits), std::end(Limits));
  ExpectValueChannelsInEveryForm("127.0.18.", 70, ValueChannelsProfile("Limits", "1", channels),
                                 LimitMemory, "Limits", channels);
}

// What the simulated PLC logged of the read requests it relayed: every line
// that comes within a generous second of the last, so a request too many shows.
std::string LoggedReads(int fd) {
  std::string text;
  pollfd wait = {fd, POLLIN, 0};
  char c;
  while (poll(&wait, 1, 1000) > 0 && read(fd, &c, 1) == 1) text += c;
  return text;
}

std::string ReadLog(const std::vector<std::vector<std::string>>& requests) {
  std::string log;
  for (const std::vector<std::string>& items : requests) {
    log += "read " + std::to_string(items.size()) + " items:";
    for (size_t i = 0; i < items.size(); ++i) log += (i == 0 ? " " : ", ") + items[i];
    log += "\n";
  }
  return log;
}

// A Plugin run of a value line for each address against an S7-1200 that
// negotiates `pdu` and logs the reads it serves: the log, after a check that
// the run showed every value.
std::string ReadsOfARun(const std::string& address, const std::vector<std::string>& addresses,
                        int pdu, const std::vector<std::string>& memory) {
  std::string profile =
      "IP-Addr....: " + address + "\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\nDescription: D\r\n";
  for (const std::string& value : addresses) profile += "* " + value + ": v\r\n";
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=Plugin");
  WriteFile(dir + "/Line1.Prf", profile);
  ScopedSimulatedPlc plc(
      address, With({"--cpu", "s7-1200", "--pdu", std::to_string(pdu), plcsim::kLogReads}, memory));
  ProcessResult result = RunSensorProcess({"Line1.Prf"}, dir);
  const std::string log = LoggedReads(plc.Plc().ExitWatch);
  plc.Stop();
  EXPECT_EQ(result.Stdout.rfind(
                "S7 COUNTERS OK - (SPS) D: " + std::to_string(addresses.size()) + " Values | ", 0),
            0u)
      << result.Stdout;
  EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
  return log;
}

// The read plans of the issue as the PLC sees them: 40 consecutive words of
// one data block in one request, a word in each of 25 data blocks in two
// (19 item addresses fit a request of 240 bytes, the protocol allows 20).
TEST(ValueReads, TakeAsFewRequestsAsThePduAndTheProtocolAllow) {
  struct Case {
    const char* Name;
    std::vector<std::string> Addresses;
    int Pdu;
    std::vector<std::vector<std::string>> Requests;
  };
  std::vector<std::string> words;
  for (int i = 0; i < 40; ++i) words.push_back("DB10.DBW" + std::to_string(2 * i));
  std::vector<std::string> blocks;
  std::vector<std::string> blockItems;
  for (int i = 101; i <= 125; ++i) {
    blocks.push_back("DB" + std::to_string(i) + ".DBW0");
    blockItems.push_back("DB" + std::to_string(i) + ".DBB0 2");
  }
  const std::vector<std::string> first19(blockItems.begin(), blockItems.begin() + 19);
  const std::vector<std::string> last6(blockItems.begin() + 19, blockItems.end());
  const std::vector<std::string> first20(blockItems.begin(), blockItems.begin() + 20);
  const std::vector<std::string> last5(blockItems.begin() + 20, blockItems.end());
  const Case cases[] = {
      {"FortyWordsOfOneBlock", words, 240, {{"DB10.DBB0 80"}}},
      {"TwentyFiveBlocksAt240", blocks, 240, {first19, last6}},
      {"TwentyFiveBlocksAt960", blocks, 960, {first20, last5}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    std::vector<std::string> memory;
    for (const std::string& value : c.Addresses)
      memory.insert(memory.end(), {"--set", value + "=7"});
    EXPECT_EQ(ReadsOfARun("127.0.18." + std::to_string(60 + i), c.Addresses, c.Pdu, memory),
              ReadLog(c.Requests));
  }
}

// A PLC may offer a PDU larger than the library can take a reply of: 41
// words 250 bytes apart over 10 KB of a data block would go into one reply
// of over 5,000 bytes at the 8,192 it offers, which the library refuses. The
// reads keep to what the library takes, and every value arrives.
TEST(ValueReads, NeverAskForAReplyLargerThanTheLibraryTakes) {
  std::vector<std::string> words;
  std::vector<std::string> memory = {"--db", "10:10300", plcsim::kNegotiatePdu, "8192"};
  for (int i = 0; i < 41; ++i) {
    words.push_back("DB10.DBW" + std::to_string(250 * i));
    memory.insert(memory.end(), {"--set", words.back() + "=" + std::to_string(100 + i)});
  }
  const std::string log = ReadsOfARun("127.0.51.30", words, 960, memory);
  std::istringstream lines(log);
  int requests = 0;
  for (std::string line; std::getline(lines, line);) requests += line.rfind("read ", 0) == 0;
  EXPECT_EQ(requests, 2) << log;
}

// count addresses from prefix and first on, step bytes apart; a bit's
// number follows its byte's when bits is set.
std::vector<std::string> Spaced(const std::string& prefix, int count, int step, int first = 0,
                                bool bits = false) {
  std::vector<std::string> addresses;
  for (int i = 0; i < count; ++i) {
    addresses.push_back(prefix + std::to_string(first + step * i) +
                        (bits ? "." + std::to_string(i % 8) : ""));
  }
  return addresses;
}

// The sets bench/value_reads.sh measures, at the PDUs of an S7-1200 and an
// S7-1500: as few requests as any plan can take (the bench finds that number
// apart from the sensor). Mixed values over DB1-3, M, I and Q fit two
// requests at 240 only where the gaps between them are read along.
TEST(ValueReads, BenchmarkSetsTakeTheFewestRequests) {
  std::vector<std::string> blocks;
  for (int i = 101; i <= 125; ++i) blocks.push_back("DB" + std::to_string(i) + ".DBW0");
  std::vector<std::string> mixed;
  for (const std::vector<std::string>& run :
       {Spaced("DB1.DBW", 20, 4), Spaced("DB2.DBD", 16, 4), Spaced("DB2.DBX", 8, 1, 100, true),
        Spaced("DB3.DBD", 10, 8), Spaced("MW", 15, 6), Spaced("IB", 15, 2),
        Spaced("Q", 8, 1, 0, true), Spaced("QW", 6, 2, 10)}) {
    mixed.insert(mixed.end(), run.begin(), run.end());
  }
  std::vector<std::string> blockSizes = {"--db", "10:80"};
  for (int i = 101; i <= 125; ++i)
    blockSizes.insert(blockSizes.end(), {"--db", std::to_string(i) + ":2"});
  blockSizes.insert(blockSizes.end(), {"--db", "1:80", "--db", "2:108", "--db", "3:80"});
  struct Case {
    const char* Name;
    std::vector<std::string> Addresses;
    int Pdu;
    int Requests;
  };
  const Case cases[] = {
      {"WordsAt240", Spaced("DB10.DBW", 40, 2), 240, 1},
      {"WordsAt480", Spaced("DB10.DBW", 40, 2), 480, 1},
      {"BlocksAt240", blocks, 240, 2},
      {"BlocksAt480", blocks, 480, 2},
      {"MixedAt240", mixed, 240, 2},
      {"MixedAt480", mixed, 480, 1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    const std::string log =
        ReadsOfARun("127.0.51." + std::to_string(10 + i), c.Addresses, c.Pdu, blockSizes);
    std::istringstream lines(log);
    int requests = 0;
    for (std::string line; std::getline(lines, line);) requests += line.rfind("read ", 0) == 0;
    EXPECT_EQ(requests, c.Requests) << log;
  }
}

// A link fault or a malformed reply at a value read: the read's error with
// the address of the first value the failing request or item serves, never a
// value. The first item holds one byte and is followed by a fill byte.
const char* const OddItemFirst =
    "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\nDescription: Press 4\r\n"
    "* DB5.DBB3: Step;;Byte\r\n* MW20: Rejects;pcs\r\n";

struct ValueFault {
  const char* Name;
  std::vector<std::string> Fault;
  std::string Stdout;
};

const std::string BothValues =
    Lines({"ConText.DB5.DBB3__Step 7, <DB5.DBB3: Step (#)>",
           "ConText.MW20__Rejects -2, <MW20: Rejects (pcs)>", "# (SPS) Press 4: 2 Values", ""});

std::string ValueReadError(const std::string& text) { return Lines({"# Error: " + text, ""}); }
const char* const BadReply = "DB5.DBB3-Read: SPS ISO : Bad PDU format";

const ValueFault Faults[] = {
    {"LinkCutAtTheRead",
     {plcsim::kDropOnRead},
     ValueReadError(
         "DB5.DBB3-Read: SPS ISO : An error occurred during recv TCP : Connection timed out")},
    {"ReplyClaimsBytesThatNeverCome",
     {"--wrong-length", "1"},
     ValueReadError(
         "DB5.DBB3-Read: SPS ISO : An error occurred during recv TCP : Connection timed out")},
    {"ItemLongerThanAsked",
     {"--item-overlong", "256"},
     ValueReadError("DB5.DBB3-Read: SPS ISO : Bad PDU format")},
    {"ItemClaimsMoreThanItCarries",
     {"--item-overclaim"},
     ValueReadError("DB5.DBB3-Read: SPS ISO : Bad PDU format")},
    {"ItemShorterThanAsked",
     {"--item-short", "1"},
     ValueReadError("DB5.DBB3-Read: SPS ISO : Bad PDU format")},
    {"ReplyCutAfterOneByte",
     {"--short-reply", "1:1"},
     ValueReadError("DB5.DBB3-Read: SPS ISO : Bad PDU format")},
    {"ItemCodeZero",
     {"--item-code", "00"},
     ValueReadError("DB5.DBB3-Read: SPS ISO : Bad PDU format")},
    {"SecondItemRefused",
     {"--item-code", "0A:2"},
     ValueReadError("MW20-Read: SPS CPU : Item not available")},
    {"TransportSizeOfNoByte",
     {"--item-transport", "0B"},
     ValueReadError("DB5.DBB3-Read: SPS ISO : Bad PDU format")},
    {"FillByteMissing", {"--no-pad"}, ValueReadError("DB5.DBB3-Read: SPS ISO : Bad PDU format")},
    {"ItemCountOneTooMany",
     {"--item-count-off", "1"},
     ValueReadError("DB5.DBB3-Read: SPS ISO : Bad PDU format")},
    {"SetupReplyToTheRead",
     {plcsim::kSetupReplyToReads},
     ValueReadError("DB5.DBB3-Read: SPS ISO : Bad PDU format")},
    {"StrayBytesAfterTheReply", {"--stray-bytes", "512"}, BothValues},
    {"ReplyInFragments", {"--fragments", "5"}, BothValues},
    // The reply laid out as the read's, with its reference, its S7 header
    // saying it is none: a job, an ack, user data, no type, another protocol.
    {"ReplyOfPduType01", {plcsim::kReplyPduType, "01"}, ValueReadError(BadReply)},
    {"ReplyOfPduType02", {plcsim::kReplyPduType, "02"}, ValueReadError(BadReply)},
    {"ReplyOfPduType07", {plcsim::kReplyPduType, "07"}, ValueReadError(BadReply)},
    {"ReplyOfPduType00", {plcsim::kReplyPduType, "00"}, ValueReadError(BadReply)},
    {"ReplyOfProtocolId33", {plcsim::kReplyProtocolId, "33"}, ValueReadError(BadReply)},
};

class ValueFaults : public ::testing::TestWithParam<size_t> {};

TEST_P(ValueFaults, AreErrorsNeverValues) {
  const ValueFault& c = Faults[GetParam()];
  const std::string address = "127.0.19." + std::to_string(10 + GetParam());
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=ConText");
  WriteFile(dir + "/Line1.Prf", Replaced(OddItemFirst, "{ip}", address));
  ScopedSimulatedPlc plc(
      address, With({"--cpu", "s7-1200", "--set", "DB5.DBB3=7", "--set", "MW20=-2"}, c.Fault));
  ProcessResult result = RunSensorProcess({"Line1.Prf"}, dir);
  plc.Stop();
  EXPECT_EQ(result.Stdout, c.Stdout);
  EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
  EXPECT_LT(result.Seconds, 10.0);
}

INSTANTIATE_TEST_SUITE_P(Table, ValueFaults, ::testing::Range<size_t>(0, std::size(Faults)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(Faults[row.param].Name);
                         });

// The trace from the first value read on: each request as it asks, the
// library's result named by the request's first value, the bytes each item
// got; a refused item in the same form as a refused counter read.
TEST(ValueTrace, RecordsEachRequestAndTheBytesItGot) {
  struct Case {
    const char* Name;
    std::vector<std::string> PlcOptions;
    std::vector<std::string> Trace;
  };
  const Case cases[] = {
      {"Read",
       Press4Memory,
       {"SET Read DB5.DBB0 Size=1, DB5.DBB4 Size=2, DB5.DBB8 Size=4, MB20 Size=2, IB64 Size=2",
        "SPS DB5.DBW4-Read: OK", "DMP 08  .. .. .. .. .. .. .. .. .. .. .. .. ..",
        "DMP FF FE  .. .. .. .. .. .. .. .. .. .. .. ..",
        "DMP 41 AC 00 00  .. .. .. .. .. .. .. .. .. ..",
        "DMP 00 07  .. .. .. .. .. .. .. .. .. .. .. ..",
        "DMP 6C 00  .. .. .. .. .. .. .. .. .. .. .. ..", "SPS Ending Connection..."}},
      {"Refused",
       With(Press4Memory, {"--optimized-db", "5"}),
       {"SET Read DB5.DBB0 Size=1, DB5.DBB4 Size=2, DB5.DBB8 Size=4, MB20 Size=2, IB64 Size=2",
        "SPS DB5.DBW4-Read --> SPS CPU : Address out of range", "SPS Ending Connection..."}},
      {"NotANumber",
       With(Press4Memory, {"--set", "DB5.DBD8=nan"}),
       {"SET Read DB5.DBB0 Size=1, DB5.DBB4 Size=2, DB5.DBB8 Size=4, MB20 Size=2, IB64 Size=2",
        "SPS DB5.DBW4-Read: OK", "DMP 08  .. .. .. .. .. .. .. .. .. .. .. .. ..",
        "DMP FF FE  .. .. .. .. .. .. .. .. .. .. .. ..",
        "DMP 7F C0 00 00  .. .. .. .. .. .. .. .. .. ..",
        "DMP 00 07  .. .. .. .. .. .. .. .. .. .. .. ..",
        "DMP 6C 00  .. .. .. .. .. .. .. .. .. .. .. ..",
        "VAL DB5.DBD8: Real is not a number (7FC00000)", "SPS Ending Connection..."}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    const std::string address = "127.0.18." + std::to_string(120 + i);
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/Vantrel.ini", "Output=ConText");
    WriteFile(dir + "/Profiler.Prf", Replaced(Press4, "{ip}", address));
    ScopedSimulatedPlc plc(address, c.PlcOptions);
    ProcessResult result = RunSensorProcess({"Profiler.Prf"}, dir);
    plc.Stop();
    EXPECT_EQ(result.Stderr, "");
    std::string trace = UntimedTrace(ReadFile(dir + "/Profiler.Trc"));
    size_t reads = trace.find("hh:mm:ss SET Read");
    ASSERT_NE(reads, std::string::npos) << trace;
    std::vector<std::string> stamped;
    for (const std::string& line : c.Trace) stamped.push_back("hh:mm:ss " + line);
    EXPECT_EQ(trace.substr(reads), Lines(stamped));
  }
}

}  // namespace
