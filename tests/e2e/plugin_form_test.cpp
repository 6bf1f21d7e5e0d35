// The Monitoring Plugins form (Output=Plugin) as Nagios, Icinga, Naemon and
// Checkmk read it: a status line with performance data, a line per counter,
// LF line ends, and the state in the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "plcsim_faults.h"
#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/process.h"

namespace {

// These hosts read LF-ended lines.
std::string LfLines(const std::vector<std::string>& lines) { return Lines(lines, "\n"); }

const std::string Sensor = std::string(VANTREL_BIN_DIR) + "/vantrel";

// The performance data of a status line as the hosts' own parser
// (Monitoring::Plugin::Performance) reads it: one "label=value" per item.
std::vector<std::string> ParsedPerformance(const std::string& status) {
  size_t bar = status.find(" | ");
  if (bar == std::string::npos) return {};
  ProcessResult parsed = RunProcess("perl",
                                    {"-MMonitoring::Plugin::Performance", "-e",
                                     "print map { $_->label . '=' . $_->value . qq(\\n) } "
                                     "Monitoring::Plugin::Performance->parse_perfstring($ARGV[0])",
                                     status.substr(bar + 3)},
                                    "");
  EXPECT_EQ(parsed.ExitStatus, 0) << parsed.Stderr;
  std::vector<std::string> items;
  size_t begin = 0;
  for (size_t end = parsed.Stdout.find('\n'); end != std::string::npos;
       end = parsed.Stdout.find('\n', begin)) {
    items.push_back(parsed.Stdout.substr(begin, end - begin));
    begin = end + 1;
  }
  return items;
}

const char* const Press3 =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n"
    "Description: Press 3\r\n"
    "* Z10: Parts good;pcs\r\n"
    "* Z11: Rejects\r\n";

struct PluginCase {
  const char* Name;
  std::string Profile;  // "{ip}" becomes the simulator's address
  std::vector<std::string> Args;
  bool PlcListens;
  std::vector<std::string> PlcOptions;
  std::string Stdout;  // "{dir}" stands for the sensor directory
  int ExitStatus;
  std::vector<std::string> Performance;
  const char* Stderr;  // what standard error must hold; "" for nothing
};

const PluginCase Cases[] = {
    {"AllCountersRead",
     Press3,
     {"Line1.Prf", "Strt=10,No=3"},
     true,
     {"10=1234", "11=7", "12=0xFFFF"},
     LfLines({"S7 COUNTERS OK - (SPS) Press 3: Counter-Values,Strt=10,No=3 | 'Z10 Parts "
              "good'=1234;;;; 'Z11 Rejects'=7;;;; 'Z12'=65535;;;;",
              "Z10: Parts good = 1234 pcs", "Z11: Rejects = 7", "Z12:  = 65535"}),
     0,
     {"Z10 Parts good=1234", "Z11 Rejects=7", "Z12=65535"},
     ""},
    {"QuoteAndEqualsInLabels",
     "IP-Addr....: {ip}\nSPS-Rack...: 0\nSPS-Slot...: 2\nDescription: D\n* Z3: O'Neil = "
     "a;m=1\n",
     {"Line1.Prf", "Strt=3,No=1"},
     true,
     {"3=5"},
     LfLines({"S7 COUNTERS OK - (SPS) D: Counter-Values,Strt=3,No=1 | 'Z3 O_Neil _ a'=5;;;;",
              "Z3: O'Neil = a = 5 m=1"}),
     0,
     {"Z3 O_Neil _ a=5"},
     ""},
    {"BcdWithoutDecimalDigitsHasNoItem",
     Press3,
     {"Line1.Prf", "Strt=10,No=2,Bcd"},
     true,
     {"10=0x0123", "11=0x00A1"},
     LfLines({"S7 COUNTERS OK - (SPS) Press 3: Counter-Values,Strt=10,No=2,Bcd | 'Z10 Parts "
              "good'=123;;;;",
              "Z10: Parts good = 123 Bcd"}),
     0,
     {"Z10 Parts good=123"},
     ""},
    {"ConnectionFails",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     false,
     {},
     LfLines({"S7 COUNTERS CRITICAL - Unit Connection: SPS TCP : Connection refused"}),
     2,
     {},
     ""},
    {"ReadFails",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kFailRead},
     LfLines({"S7 COUNTERS CRITICAL - Z-Read: SPS CPU : Item not available"}),
     2,
     {},
     ""},
    {"ClockFails",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kDropOnClock},
     LfLines({"S7 COUNTERS CRITICAL - Error 1008: SPS Date/Time failed..."}),
     2,
     {},
     ""},
    {"MissingProfile",
     Press3,
     {"Line2.Prf", "Strt=10,No=2"},
     false,
     {},
     LfLines({"S7 COUNTERS UNKNOWN - Error 1006: Profile {dir}/Line2.Prf missing..."}),
     3,
     {},
     ""},
    {"IncompleteProfile",
     "IP-Addr....: {ip}\nSPS-Rack...: 0\n",
     {"Line1.Prf", "Strt=10,No=2"},
     false,
     {},
     LfLines({"S7 COUNTERS UNKNOWN - Error 1007: Profile Parameters invalid..."}),
     3,
     {},
     ""},
    {"UnhandledFailure",
     Press3,
     {"Line1.Prf", "Strt=abc"},
     false,
     {},
     LfLines({"S7 COUNTERS UNKNOWN - conversion failure: command line: Strt= value \"abc\" is "
              "not a whole number"}),
     3,
     {},
     "\"abc\" is not a whole number"},
};

class PluginForm : public ::testing::TestWithParam<size_t> {};

TEST_P(PluginForm, TellsTheHostItsStateAndCounters) {
  const PluginCase& c = Cases[GetParam()];
  const std::string address = "127.0.0." + std::to_string(50 + GetParam());
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=Plugin\n");
  WriteFile(dir + "/Line1.Prf", Replaced(c.Profile, "{ip}", address));

  std::optional<ScopedSimulatedPlc> plc;
  if (c.PlcListens) plc.emplace(address, c.PlcOptions);
  ProcessResult result = RunProcess(Sensor, c.Args, dir, 40);
  plc.reset();

  EXPECT_EQ(result.Stdout, Replaced(c.Stdout, "{dir}", dir));
  EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.Stderr;
  if (*c.Stderr == '\0') {
    EXPECT_EQ(result.Stderr, "");
  } else {
    EXPECT_NE(result.Stderr.find(c.Stderr), std::string::npos) << result.Stderr;
  }
  EXPECT_EQ(ParsedPerformance(result.Stdout.substr(0, result.Stdout.find('\n'))), c.Performance);
}

INSTANTIATE_TEST_SUITE_P(Table, PluginForm, ::testing::Range<size_t>(0, std::size(Cases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(Cases[row.param].Name);
                         });

TEST(PluginForm, TraceThatCannotBeCreatedIsUnknown) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=Plugin\n");
  WriteFile(dir + "/Profiler.Prf", Replaced(Press3, "{ip}", "127.0.0.49"));
  // A folder in the trace file's place cannot be opened for writing.
  ASSERT_EQ(mkdir((dir + "/Profiler.Trc").c_str(), 0755), 0);
  ProcessResult result = RunProcess(Sensor, {"Profiler.Prf"}, dir);
  EXPECT_EQ(result.Stdout, "S7 COUNTERS UNKNOWN - * Trace-File failed...\n");
  EXPECT_EQ(result.ExitStatus, 3);
}

}  // namespace
