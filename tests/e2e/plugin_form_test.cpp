// The Monitoring Plugins form (Output=Plugin) as Nagios, Icinga, Naemon and
// Checkmk read it: a status line with performance data, a line per counter,
// LF line ends, and the state in the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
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
// (Monitoring::Plugin::Performance) reads it: one "label=value" per item,
// the value followed by the unit the parser found.
std::vector<std::string> ParsedPerformance(const std::string& status) {
  size_t bar = status.find(" | ");
  if (bar == std::string::npos) return {};
  ProcessResult parsed =
      RunProcess("perl",
                 {"-MMonitoring::Plugin::Performance", "-e",
                  "print map { $_->label . '=' . $_->value . $_->uom . qq(\\n) } "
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
              "Z10: Parts good = 1234 pcs", "Z11: Rejects = 7", "Z12: = 65535"}),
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
    // "|" would end the text and begin the performance data.
    {"BarsInTextsBecomeSlashes",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nDescription: Press 3 | hall B\r\n"
     "* Z10: Good|bad parts;pcs|kg\r\n",
     {"Line1.Prf", "Strt=10,No=1"},
     true,
     {"10=1154"},
     LfLines({"S7 COUNTERS OK - (SPS) Press 3 / hall B: Counter-Values,Strt=10,No=1 | 'Z10 "
              "Good/bad parts'=1154;;;;",
              "Z10: Good/bad parts = 1154 pcs/kg"}),
     0,
     {"Z10 Good/bad parts=1154"},
     ""},
    // The units the Monitoring Plugins know go into the items, in their
    // letter case; every other unit stays in the counter's line alone.
    {"PerformanceUnits",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nDescription: Press 3\r\n"
     "* Z10: Cycle;ms\r\n* Z11: Load;%;Int warn=~:90\r\n* Z12: Runtime;s\r\n"
     "* Z13: Log;MB\r\n* Z14: Conductivity;mS\r\n* Z15: Downtime;min\r\n* Z16: Scrap;MS\r\n",
     {"Line1.Prf", "Strt=10,No=7"},
     true,
     {"10=250", "11=95", "12=3600", "13=12", "14=7", "15=30", "16=2"},
     LfLines({"S7 COUNTERS WARNING - Z11 Load = 95 % (warn ~:90); (SPS) Press 3: "
              "Counter-Values,Strt=10,No=7 | 'Z10 Cycle'=250ms;;;; 'Z11 Load'=95%;~:90;;; "
              "'Z12 Runtime'=3600s;;;; 'Z13 Log'=12MB;;;; 'Z14 Conductivity'=7;;;; "
              "'Z15 Downtime'=30;;;; 'Z16 Scrap'=2;;;;",
              "Z10: Cycle = 250 ms", "Z11: Load = 95 %", "Z12: Runtime = 3600 s",
              "Z13: Log = 12 MB", "Z14: Conductivity = 7 mS", "Z15: Downtime = 30 min",
              "Z16: Scrap = 2 MS"}),
     1,
     {"Z10 Cycle=250ms", "Z11 Load=95%", "Z12 Runtime=3600s", "Z13 Log=12MB", "Z14 Conductivity=7",
      "Z15 Downtime=30", "Z16 Scrap=2"},
     ""},
    {"BarInAnErrorText",
     Press3,
     {"Line|2.Prf", "Strt=10,No=2"},
     false,
     {},
     LfLines({"S7 COUNTERS UNKNOWN - Error 1006: Profile {dir}/Line/2.Prf missing..."}),
     3,
     {},
     ""},
    // Hosts store UTF-8: a profile saved as ANSI arrives as the same letters.
    {"AnsiProfileAsUtf8",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nDescription: Ofen \xB0"
     "C\x01\r\n* Z10: Z\xE4hler;\xB0"
     "C\r\n* Z11: Z\xC3\xA4hler\tzwei\r\n",
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {"10=21", "11=7"},
     LfLines({"S7 COUNTERS OK - (SPS) Ofen \xC2\xB0"
              "C : Counter-Values,Strt=10,No=2 | 'Z10 Z\xC3\xA4hler'=21;;;; 'Z11 "
              "Z\xC3\xA4hler\tzwei'=7;;;;",
              "Z10: Z\xC3\xA4hler = 21 \xC2\xB0"
              "C",
              "Z11: Z\xC3\xA4hler\tzwei = 7"}),
     0,
     {"Z10 Z\xC3\xA4hler=21", "Z11 Z\xC3\xA4hler\tzwei=7"},
     ""},
    // A counter that holds no count leaves the state unknown, named; the
    // others are still shown.
    {"BcdWithoutDecimalDigitsIsUnknown",
     Press3,
     {"Line1.Prf", "Strt=10,No=2,Bcd"},
     true,
     {"10=0x0123", "11=0x00A1"},
     LfLines({"S7 COUNTERS UNKNOWN - no BCD count in Z11: Rejects (word 00A1); (SPS) Press 3: "
              "Counter-Values,Strt=10,No=2,Bcd | 'Z10 Parts good'=123;;;;",
              "Z10: Parts good = 123 Bcd"}),
     3,
     {"Z10 Parts good=123"},
     ""},
    {"NoCounterDecodable",
     Press3,
     {"Line1.Prf", "Strt=10,No=2,Bcd"},
     true,
     {"10=0xFFFF", "11=0xABCD"},
     LfLines({"S7 COUNTERS UNKNOWN - no BCD count in Z10: Parts good (word FFFF), Z11: Rejects "
              "(word ABCD); (SPS) Press 3: Counter-Values,Strt=10,No=2,Bcd"}),
     3,
     {},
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
  const std::string address = "127.0.3." + std::to_string(1 + GetParam());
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

// The host waits for the process to end: a check must not hold it for the
// other forms' closing pause. Measured against the same run in ConText, which
// makes the pause, so that a loaded machine slows both alike.
TEST(PluginForm, EndsWithoutTheClosingPause) {
  const std::string address = "127.0.3.90";
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Line1.Prf", Replaced(Press3, "{ip}", address));
  ScopedSimulatedPlc plc(address, {"10=1234", "11=7"});
  WriteFile(dir + "/Vantrel.ini", "Output=ConText\n");
  const ProcessResult paused = RunProcess(Sensor, {"Line1.Prf", "Strt=10,No=2"}, dir, 40);
  WriteFile(dir + "/Vantrel.ini", "Output=Plugin\n");
  const ProcessResult plugin = RunProcess(Sensor, {"Line1.Prf", "Strt=10,No=2"}, dir, 40);
  EXPECT_EQ(paused.ExitStatus, 0);
  EXPECT_EQ(plugin.ExitStatus, 0) << plugin.Stdout;
  EXPECT_GE(paused.Seconds, 1.0);
  EXPECT_LT(plugin.Seconds, paused.Seconds - 0.5);
  std::filesystem::remove_all(dir);
}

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

// Started as check_s7_counters (a link, as Monitoring Plugins are
// installed), the program is a plugin before it has read anything: no
// Vantrel.ini, a setting for another form or a failure reading it still
// reach the host as UNKNOWN, never as the Xml form with status 0 or 1.
struct CheckNameCase {
  const char* Name;
  const char* Installation;  // nullptr: the working directory holds no Vantrel.ini
  std::vector<std::string> Args;
  std::string Stdout;  // "{dir}" stands for the working directory
  int ExitStatus;
};

const CheckNameCase CheckNames[] = {
    {"XmlSettingIsOverruled",
     "Output=Xml\n",
     {"Line1.Prf", "Strt=10,No=1"},
     LfLines({"S7 COUNTERS OK - (SPS) Press 3: Counter-Values,Strt=10,No=1 | 'Z10 Parts "
              "good'=1234;;;;",
              "Z10: Parts good = 1234 pcs"}),
     0},
    {"UnknownSetting",
     "Output=Plugins\n",
     {"Line1.Prf", "Strt=10,No=1"},
     LfLines({"S7 COUNTERS UNKNOWN - Error 1005: Invalid Output setting in Vantrel.ini"}),
     3},
    {"MissingProfile",
     "Output=ConText\n",
     {"Line2.Prf", "Strt=10,No=1"},
     LfLines({"S7 COUNTERS UNKNOWN - Error 1006: Profile {dir}/Line2.Prf missing..."}),
     3},
    {"UnhandledFailure",
     "",
     {"Line1.Prf", "Strt=abc"},
     LfLines({"S7 COUNTERS UNKNOWN - conversion failure: command line: Strt= value \"abc\" is "
              "not a whole number"}),
     3},
    {"NoSensorDirectory",
     nullptr,
     {"Line1.Prf", "Strt=10,No=1"},
     LfLines({"S7 COUNTERS UNKNOWN - Error 1002: no Vantrel.ini in {dir} or /etc/vantrel"}),
     3},
};

// The sensor under a check_ name, in a folder of its own.
std::string CheckLink() {
  const std::string link = MakeTempDir() + "/check_s7_counters";
  EXPECT_EQ(symlink(Sensor.c_str(), link.c_str()), 0) << link;
  return link;
}

class CheckName : public ::testing::TestWithParam<size_t> {};

TEST_P(CheckName, IsAPluginFromTheFirstStep) {
  const CheckNameCase& c = CheckNames[GetParam()];
  if (c.Installation == nullptr && access("/etc/vantrel/Vantrel.ini", F_OK) == 0) {
    GTEST_SKIP() << "/etc/vantrel holds a Vantrel.ini on this machine";
  }
  const std::string address = "127.0.2." + std::to_string(1 + GetParam());
  const std::string dir = MakeTempDir();
  if (c.Installation != nullptr) WriteFile(dir + "/Vantrel.ini", c.Installation);
  WriteFile(dir + "/Line1.Prf", Replaced(Press3, "{ip}", address));

  ScopedSimulatedPlc plc(address, {"10=1234"});
  ProcessResult result = RunProcess(CheckLink(), c.Args, dir, 40);

  EXPECT_EQ(result.Stdout, Replaced(c.Stdout, "{dir}", dir));
  EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.Stderr;
}

INSTANTIATE_TEST_SUITE_P(Table, CheckName, ::testing::Range<size_t>(0, std::size(CheckNames)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(CheckNames[row.param].Name);
                         });

// A Vantrel.ini the host's user may not read. Root reads any file, so the
// check then runs as nobody; where that cannot be (a user namespace that
// maps root alone) there is nobody to be. Nobody may not reach the build
// (a clone in root's home, or in a folder made by mktemp -d): the check runs
// from a copy of the program and its library in a folder nobody may enter.
TEST(CheckName, UnreadableVantrelIniIsUnknown) {
  std::vector<std::string> asNobody;
  if (geteuid() == 0) {
    asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
    if (RunProcess("setpriv", {asNobody[0], asNobody[1], asNobody[2], "true"}, "").ExitStatus !=
        0) {
      GTEST_SKIP() << "cannot run as nobody here";
    }
  }
  const std::string programDir = MakeTempDir();
  ASSERT_EQ(chmod(programDir.c_str(), 0755), 0);
  const std::string program = programDir + "/check_s7_counters";
  std::filesystem::copy_file(Sensor, program);
  // The program finds its library beside itself first.
  const std::string library = std::string(VANTREL_BIN_DIR) + "/libsnap7.so";
  if (std::filesystem::exists(library)) {
    std::filesystem::copy_file(library, programDir + "/libsnap7.so");
  }
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=Plugin\n");
  WriteFile(dir + "/Line1.Prf", Replaced(Press3, "{ip}", "127.0.2.99"));
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  if (!asNobody.empty()) {
    std::vector<std::string> probe = asNobody;
    probe.insert(probe.end(), {"test", "-x", program, "-a", "-r", dir + "/Line1.Prf"});
    if (RunProcess("setpriv", probe, "").ExitStatus != 0) {
      GTEST_SKIP() << "nobody cannot reach the temporary folder " << programDir
                   << " (TMPDIR lies below a folder only its owner may enter)";
    }
  }
  ASSERT_EQ(chmod((dir + "/Vantrel.ini").c_str(), 0), 0);

  std::vector<std::string> args = asNobody;
  args.insert(args.end(), {program, "Line1.Prf", "Strt=10,No=1"});
  ProcessResult result = asNobody.empty() ? RunProcess(program, {"Line1.Prf", "Strt=10,No=1"}, dir)
                                          : RunProcess("setpriv", args, dir);

  EXPECT_EQ(result.ExitStatus, 3) << result.Stderr;
  EXPECT_EQ(result.Stdout.rfind(
                "S7 COUNTERS UNKNOWN - I/O failure: cannot read " + dir + "/Vantrel.ini", 0),
            0u)
      << result.Stdout;
  EXPECT_EQ(std::count(result.Stdout.begin(), result.Stdout.end(), '\n'), 1) << result.Stdout;
}

// Vantrel.ini as Notepad saves "Unicode" (UTF-16 with its mark, either byte
// order): its Output line is read, so a refused PLC reaches the host as
// critical, not as an Xml error with status 0.
TEST(PluginForm, VantrelIniSavedAsUnicodeIsRead) {
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    std::string ini = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : std::string("Output=Plugin\r\n")) {
      ini += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/Vantrel.ini", ini);
    WriteFile(dir + "/Line1.Prf", Replaced(Press3, "{ip}", "127.0.2.98"));
    ProcessResult result = RunProcess(Sensor, {"Line1.Prf", "Strt=10,No=1"}, dir);
    EXPECT_EQ(result.Stdout,
              LfLines({"S7 COUNTERS CRITICAL - Unit Connection: SPS TCP : Connection refused"}));
    EXPECT_EQ(result.ExitStatus, 2);
  }
}

}  // namespace
