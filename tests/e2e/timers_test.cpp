// Timers of an S7-300/400 against the simulated PLC: read from the timer
// area beside other values, as S5Time or the raw word, in every form; a CPU
// without a timer area, a timer past the CPU's and a word that is no S5Time
// named by the timer's address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plcsim_faults.h"
#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "support/sensor.h"
#include "support/value_channels.h"

namespace {

// T5 0x1234: base 100 ms (bits 12-13 = 1), digits 234. T9 0xC123: bits 14
// and 15 mean nothing, base 10 ms. T7 0x3999: base 10 s, the longest time.
// T6 the same word as T9, read raw. A remark that begins with T stays one.
const char* const Press3 =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n"
    "Description: Press 3\r\n"
    "* T5: Cycle;ms\r\n"
    "* T7: Cure;ms;S5Time\r\n"
    "* T9: Dwell;ms\r\n"
    "* T0: Idle;ms\r\n"
    "* T6: Raw;;Word\r\n"
    "* DB5.DBW0: Parts;pcs;Int\r\n"
    "* Total: a remark\r\n"
    "* T1.5: a remark too\r\n";

const ValueChannel Channels[] = {
    {"T5", "Cycle", "ms", "", "23400", "T5__Cycle"},
    {"T7", "Cure", "ms", "S5Time", "9990000", "T7__Cure"},
    {"T9", "Dwell", "ms", "", "1230", "T9__Dwell"},
    {"T0", "Idle", "ms", "", "0", "T0__Idle"},
    {"T6", "Raw", "", "Word", "49443", "T6__Raw"},
    {"DB5.DBW0", "Parts", "pcs", "Int", "7", "DB5.DBW0__Parts"},
};

const std::vector<std::string> Press3Memory = {"--set", "T5=0x1234", "--set", "T7=0x3999",
                                               "--set", "T9=0xC123", "--set", "T6=0xC123",
                                               "--set", "DB5.DBW0=7"};

TEST(Timers, ReadFromTheTimerAreaInEveryForm) {
  ExpectValueChannelsInEveryForm("127.0.53.", 10, Press3, Press3Memory, "Press 3",
                                 {std::begin(Channels), std::end(Channels)});
}

std::string OneTimer(const std::string& line) {
  return "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n" + line + "\r\n";
}

struct TimerFault {
  const char* Name;
  const char* Installation;
  std::string Profile;
  std::vector<std::string> PlcOptions;
  std::string Stdout;
  int ExitStatus;
};

const TimerFault Faults[] = {
    {"DigitAboveNine",
     "Output=ConText",
     OneTimer("* T8: Cycle;ms"),
     {"--set", "T8=0x12A4"},
     Lines({"# Error: T8: no S5Time (word 12A4)", ""}),
     0},
    {"DigitAboveNinePlugin",
     "Output=Plugin",
     OneTimer("* T8: Cycle;ms"),
     {"--set", "T8=0x1A34"},
     Lines({"S7 COUNTERS CRITICAL - T8: no S5Time (word 1A34)"}, "\n"),
     2},
    // As an S7-1200, whose IEC timers live in data blocks.
    {"CpuWithoutTimerArea",
     "Output=ConText",
     OneTimer("* T5: Cycle;ms"),
     {plcsim::kNoTimerArea},
     Lines({"# Error: T5-Read: SPS CPU : Item not available", ""}),
     0},
    {"TimerPastTheCpus",
     "Output=ConText",
     OneTimer("* T300: Cycle;ms"),
     {},
     Lines({"# Error: T300-Read: SPS CPU : Address out of range", ""}),
     0},
    {"TypeThatFitsNoTimer",
     "Output=ConText",
     OneTimer("* T5: Cycle;ms;Int"),
     {},
     Lines({"Error 1009: Value line invalid, Line1.Prf line 4: Int does not fit T5: a timer is "
            "read as S5Time, its time in ms, or as Word, the word the CPU keeps"}),
     0},
};

class TimerFaults : public ::testing::TestWithParam<size_t> {};

TEST_P(TimerFaults, AreErrorsNamedByTheTimer) {
  const TimerFault& c = Faults[GetParam()];
  ProcessResult result =
      RunAgainstSimulatedPlc("127.0.53." + std::to_string(30 + GetParam()), c.Installation,
                             c.Profile, c.PlcOptions, {"Line1.Prf"});
  EXPECT_EQ(result.Stdout, c.Stdout);
  EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
}

INSTANTIATE_TEST_SUITE_P(Table, TimerFaults, ::testing::Range<size_t>(0, std::size(Faults)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(Faults[row.param].Name);
                         });

// The trace names a timer item by its first timer and count, and shows the
// words it got; the request is named by its first value line.
TEST(TimerTrace, NamesEachTimerItemByNumberAndCount) {
  const std::string address = "127.0.53.50";
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=ConText");
  WriteFile(dir + "/Profiler.Prf", Replaced(Press3, "{ip}", address));
  ScopedSimulatedPlc plc(address, Press3Memory);
  ProcessResult result = RunSensorProcess({"Profiler.Prf"}, dir);
  plc.Stop();
  EXPECT_EQ(result.Stderr, "");
  std::string trace = UntimedTrace(ReadFile(dir + "/Profiler.Trc"));
  size_t reads = trace.find("hh:mm:ss SET Read");
  ASSERT_NE(reads, std::string::npos) << trace;
  std::vector<std::string> expected = {
      "SET Read DB5.DBB0 Size=2, T0 Count=1, T5 Count=3, T9 Count=1",
      "SPS T5-Read: OK",
      "DMP 00 07  .. .. .. .. .. .. .. .. .. .. .. ..",
      "DMP 00 00  .. .. .. .. .. .. .. .. .. .. .. ..",
      "DMP 12 34 C1 23 39 99  .. .. .. .. .. .. .. ..",
      "DMP C1 23  .. .. .. .. .. .. .. .. .. .. .. ..",
      "SPS Ending Connection..."};
  std::vector<std::string> stamped;
  for (const std::string& line : expected) stamped.push_back("hh:mm:ss " + line);
  EXPECT_EQ(trace.substr(reads), Lines(stamped));
}

}  // namespace
