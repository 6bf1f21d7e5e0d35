// The types an S7-1200/1500 program keeps, and Siemens' signed BCD, against
// the simulated PLC: each at its limits in every form, the bytes that spell
// no value named by address, and 64-bit values judged as they are shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "support/sensor.h"
#include "support/value_channels.h"

namespace {

// The 8-byte values stand on the double word of their first byte and are
// set as two double words.
const ValueChannel Channels[] = {
    {"DB7.DBB0", "SInt ones", "", "SInt", "-1", "DB7.DBB0__SInt_ones"},
    {"DB7.DBB1", "SInt low", "", "SInt", "-128", "DB7.DBB1__SInt_low"},
    {"DB7.DBB2", "USInt", "", "USInt", "255", "DB7.DBB2__USInt"},
    {"DB7.DBW4", "UInt", "pcs", "UInt", "65535", "DB7.DBW4__UInt"},
    {"DB7.DBD6", "UDInt", "", "UDInt", "4294967295", "DB7.DBD6__UDInt"},
    {"DB7.DBD10", "LInt low", "", "LInt", "-9223372036854775808", "DB7.DBD10__LInt_low"},
    {"DB7.DBD18", "ULInt", "", "ULInt", "18446744073709551615", "DB7.DBD18__ULInt"},
    {"DB7.DBD26", "Energy", "kWh", "LReal", "21.5", "DB7.DBD26__Energy"},
    {"DB7.DBD34", "Tenth", "", "LReal", "0.1", "DB7.DBD34__Tenth"},
    {"DB7.DBD42", "Runtime", "ms", "Time", "-1500", "DB7.DBD42__Runtime", "ms"},
    {"DB7.DBW46", "Delay", "ms", "S5Time", "23400", "DB7.DBW46__Delay", "ms"},
    {"DB7.DBW48", "Bcd negative", "", "Bcd", "-999", "DB7.DBW48__Bcd_negative"},
    {"DB7.DBW50", "Bcd", "", "Bcd", "999", "DB7.DBW50__Bcd"},
    {"DB7.DBD52", "Bcd double", "", "Bcd", "-9999999", "DB7.DBD52__Bcd_double"},
    {"MD20", "LInt high", "", "LInt", "9223372036854775807", "MD20__LInt_high"},
    {"MW30", "Longest", "ms", "S5Time", "9990000", "MW30__Longest", "ms"},
    {"IB4", "SInt high", "", "SInt", "127", "IB4__SInt_high"},
    {"QD8", "Negative", "", "LReal", "-0.125", "QD8__Negative"},
};

const std::vector<std::string> ChannelMemory = {"--cpu", "s7-1200",
                                                "--set", "DB7.DBB0=0xFF",
                                                "--set", "DB7.DBB1=0x80",
                                                "--set", "DB7.DBB2=0xFF",
                                                "--set", "DB7.DBW4=0xFFFF",
                                                "--set", "DB7.DBD6=0xFFFFFFFF",
                                                "--set", "DB7.DBD10=0x80000000",
                                                "--set", "DB7.DBD14=0",
                                                "--set", "DB7.DBD18=0xFFFFFFFF",
                                                "--set", "DB7.DBD22=0xFFFFFFFF",
                                                "--set", "DB7.DBD26=0x40358000",
                                                "--set", "DB7.DBD30=0",
                                                "--set", "DB7.DBD34=0x3FB99999",
                                                "--set", "DB7.DBD38=0x9999999A",
                                                "--set", "DB7.DBD42=0xFFFFFA24",
                                                "--set", "DB7.DBW46=0x1234",
                                                "--set", "DB7.DBW48=0xF999",
                                                "--set", "DB7.DBW50=0x0999",
                                                "--set", "DB7.DBD52=0xF9999999",
                                                "--set", "MD20=0x7FFFFFFF",
                                                "--set", "MD24=0xFFFFFFFF",
                                                "--set", "MW30=0x3999",
                                                "--set", "IB4=0x7F",
                                                "--set", "QD8=0xBFC00000",
                                                "--set", "QD12=0"};

TEST(ValueTypes, EveryTypeAtItsLimitsInEveryForm) {
  const std::vector<ValueChannel> channels(std::begin(Channels), std::end(Channels));
  ExpectValueChannelsInEveryForm("127.0.50.", 10, ValueChannelsProfile("Types", "1", channels),
                                 ChannelMemory, "Types", channels);
}

// Bytes that spell no value of the line's type: the run names the address
// and the bytes, reports no value, and the trace says why.
TEST(ValueTypes, BytesThatSpellNoValueAreErrorsNamingTheAddress) {
  struct Case {
    const char* Name;
    const char* Form;
    const char* Line;
    std::vector<std::string> Memory;
    const char* Fault;
    std::string Stdout;
    int ExitStatus;
  };
  const auto conText = [](const std::string& fault) { return Lines({"# Error: " + fault, ""}); };
  const Case cases[] = {
      {"BcdSignA",
       "ConText",
       "* DB5.DBW4: Count;;Bcd",
       {"--set", "DB5.DBW4=0xA123"},
       "DB5.DBW4: no BCD number (word A123)",
       conText("DB5.DBW4: no BCD number (word A123)"),
       0},
      {"BcdDigitA",
       "ConText",
       "* DB5.DBW4: Count;;Bcd",
       {"--set", "DB5.DBW4=0x12A4"},
       "DB5.DBW4: no BCD number (word 12A4)",
       conText("DB5.DBW4: no BCD number (word 12A4)"),
       0},
      {"BcdDoubleWordSign",
       "Xml",
       "* DB5.DBD4: Count;;Bcd",
       {"--set", "DB5.DBD4=0x19999999"},
       "DB5.DBD4: no BCD number (double word 19999999)",
       Lines({"", "<Prtg>", "<Error>1</Error>",
              "<Text>DB5.DBD4: no BCD number (double word 19999999)</Text>", "", "", "</Prtg>",
              ""}),
       0},
      {"S5TimeDigitA",
       "ConText",
       "* DB5.DBW4: Delay;ms;S5Time",
       {"--set", "DB5.DBW4=0x12A4"},
       "DB5.DBW4: no S5Time (word 12A4)",
       conText("DB5.DBW4: no S5Time (word 12A4)"),
       0},
      {"LRealNotANumberPlugin",
       "Plugin",
       "* MD8: Energy;kWh;LReal",
       {"--set", "MD8=0x7FF80000", "--set", "MD12=0"},
       "MD8: LReal is not a number (7FF8000000000000)",
       Lines({"S7 COUNTERS CRITICAL - MD8: LReal is not a number (7FF8000000000000)"}, "\n"),
       2},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    const std::string address = "127.0.50." + std::to_string(20 + i);
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/Vantrel.ini", std::string("Output=") + c.Form);
    WriteFile(dir + "/Line1.Prf", "IP-Addr....: " + address +
                                      "\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\n" + c.Line + "\r\n");
    ScopedSimulatedPlc plc(address, With({"--cpu", "s7-1200"}, c.Memory));
    ProcessResult result = RunSensorProcess({"Line1.Prf", "Profiler.Prf"}, dir);
    plc.Stop();
    EXPECT_EQ(result.Stdout, c.Stdout);
    EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.Stderr;
    EXPECT_EQ(result.Stderr, "");
    const std::string trace = UntimedTrace(ReadFile(dir + "/Profiler.Trc"));
    EXPECT_NE(trace.find(std::string("hh:mm:ss VAL ") + c.Fault + "\r\n"), std::string::npos)
        << trace;
  }
}

// Judged as shown: as doubles the largest ULInt would equal the bound one
// below it, and an LInt one above 2^53 the bound at 2^53.
TEST(ValueTypes, SixtyFourBitValuesAreJudgedExactly) {
  const std::string profile =
      "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\nDescription: Meter\r\n"
      "* DB7.DBD0: Pulses;;ULInt warn=~:10 crit=~:18446744073709551614\r\n"
      "* DB7.DBD8: Count;;LInt warn=~:9007199254740992\r\n"
      "* DB7.DBD16: Ratio;;LReal warn=~:0.1\r\n"
      "* DB7.DBD24: Total;;UDInt crit=4294967295:\r\n";
  ProcessResult result = RunAgainstSimulatedPlc(
      "127.0.50.40", "Output=Plugin", profile,
      {"--cpu", "s7-1200", "--set", "DB7.DBD0=0xFFFFFFFF", "--set", "DB7.DBD4=0xFFFFFFFF", "--set",
       "DB7.DBD8=0x00200000", "--set", "DB7.DBD12=1", "--set", "DB7.DBD16=0x3FB99999", "--set",
       "DB7.DBD20=0x9999999A", "--set", "DB7.DBD24=0xFFFFFFFF"},
      {"Line1.Prf"});
  EXPECT_EQ(result.Stdout,
            Lines({"S7 COUNTERS CRITICAL - DB7.DBD0 Pulses = 18446744073709551615 (crit "
                   "~:18446744073709551614); DB7.DBD8 Count = 9007199254740993 (warn "
                   "~:9007199254740992); (SPS) Meter: 4 Values | "
                   "'DB7.DBD0 Pulses'=18446744073709551615;~:10;~:18446744073709551614;; "
                   "'DB7.DBD8 Count'=9007199254740993;~:9007199254740992;;; "
                   "'DB7.DBD16 Ratio'=0.1;~:0.1;;; 'DB7.DBD24 Total'=4294967295;;4294967295:;;",
                   "DB7.DBD0: Pulses = 18446744073709551615", "DB7.DBD8: Count = 9007199254740993",
                   "DB7.DBD16: Ratio = 0.1", "DB7.DBD24: Total = 4294967295"},
                  "\n"));
  EXPECT_EQ(result.ExitStatus, 2) << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
}

}  // namespace
