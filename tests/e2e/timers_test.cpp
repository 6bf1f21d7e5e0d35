// Timers of an S7-300/400 against the simulated PLC: read from the timer
// area beside other values, as S5Time or the raw word, in every form, and
// named in the trace by number and count. Their faults are rows of the
// value lines' table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    {"T5", "Cycle", "ms", "", "23400", "T5__Cycle", "ms"},
    {"T7", "Cure", "ms", "S5Time", "9990000", "T7__Cure", "ms"},
    {"T9", "Dwell", "ms", "", "1230", "T9__Dwell", "ms"},
    {"T0", "Idle", "ms", "", "0", "T0__Idle", "ms"},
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
