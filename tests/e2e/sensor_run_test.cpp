// The real sensor binary, run in a temporary sensor directory against the
// simulated PLC: standard output byte for byte, the trace, the exit status.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "plcsim_faults.h"
#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "support/sensor.h"

namespace {

// The profile most rows use: the channels of the host documentation's example.
const char* const Press3 =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n"
    "SPS-Type...: S7 - 300\r\n"
    "SPS-ConTyp.: P\r\n"
    "SPS-Profile: Press three\r\n"
    "Description: Press 3\r\n"
    "* Z10: Parts good;pcs\r\n"
    "* Z11: Rejects\r\n";

const std::vector<std::string> Press3Counters = {"10=1234", "11=7"};

struct RunCase {
  const char* Name;
  const char* Installation;  // Vantrel.ini; nullptr: the directory is no sensor directory
  const char* Profile;       // Line1.Prf ("{ip}" becomes the simulator's address); nullptr: none
  std::vector<std::string> Args;
  bool PlcListens;
  std::vector<std::string> PlcOptions;
  std::string Stdout;  // "{dir}/" stands for the sensor directory and its separator
  int ExitStatus;
  double MinSeconds;
};

const RunCase Cases[] = {
    // Runs that end before the PLC.
    {"NoSensorDirectory",
     nullptr,
     nullptr,
     {"Line1.Prf", "Strt=10,No=2"},
     false,
     {},
     Lines({"<Prtg>", "", "<Error>1</Error>",
            "<Text>Error 1002: File \"C:\\Prtg_Path.Txt\" not found</Text>", "", "</Prtg>"}),
     0,
     0},
    {"UnknownOutputSetting",
     "Output=Json\r\n",
     Press3,
     {"Line1.Prf"},
     false,
     {},
     Lines({"<Prtg>", "", "<Error>1</Error>",
            "<Text>Error 1005: Invalid Output setting in Vantrel.ini</Text>", "", "</Prtg>"}),
     0,
     0},
    {"MissingProfileXml",
     "",
     nullptr,
     {"Line2.Prf", "Strt=10,No=2"},
     false,
     {},
     Lines({"<Prtg>", "", "<Error>1</Error>",
            "<Text>Error 1006: Profile {dir}/Line2.Prf missing...</Text>", "", "</Prtg>"}),
     0,
     0},
    {"MissingProfileStatistic",
     " output = statistic \r\n",
     nullptr,
     {"Line2.Prf"},
     false,
     {},
     Lines({"Error 1006: Profile {dir}/Line2.Prf missing..."}),
     0,
     0},
    {"MissingProfileConText",
     "Output=ConText\n",
     nullptr,
     {"Line2.Prf"},
     false,
     {},
     Lines({"Error 1006: Profile {dir}/Line2.Prf missing..."}),
     0,
     0},
    {"NoParameters",
     "",
     nullptr,
     {},
     false,
     {},
     Lines({"<Prtg>", "", "<Error>1</Error>", "<Text>Error 1006: Profile {dir}/ missing...</Text>",
            "", "</Prtg>"}),
     0,
     0},
    {"IncompleteProfileXml",
     "",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\n",
     {"Line1.Prf"},
     false,
     {},
     Lines({"<Prtg>", "", "<Error>1</Error>",
            "<Text>Error 1007: Profile Parameters invalid...</Text>", "", "</Prtg>"}),
     0,
     0},
    {"IncompleteProfileConText",
     "Output=ConText",
     "",
     {"Line1.Prf"},
     false,
     {},
     Lines({"Error 1007: Profile Parameters invalid..."}),
     0,
     0},
    {"IncompleteProfileStatistic",
     "Output=Statistic",
     "IP-Addr....: {ip}\nSPS-Rack...: 0\nSPS-Slot...: \n",
     {"Line1.Prf"},
     false,
     {},
     Lines({"Error 1007: Profile Parameters invalid..."}),
     0,
     0},

    // Whole runs.
    {"SuccessXml",
     "",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     Press3Counters,
     Lines({"", "<Prtg>", "", "<Result><Channel>Z10: Parts good</Channel>", "<Unit>Custom</Unit>",
            "<CustomUnit>pcs</CustomUnit>", "<Value>1234</Value></Result>", "",
            "<Result><Channel>Z11: Rejects</Channel>", "<Value>7</Value></Result>", "",
            "<Text>(SPS) Press 3: Counter-Values,Strt=10,No=2</Text>", "", "</Prtg>", ""}),
     0,
     0.9},
    {"SuccessStatistic",
     "Output=Statistic",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     Press3Counters,
     Lines({"Message.Z10__Parts_good: Z10: Parts good (pcs)", "Statistic.Z10__Parts_good: 1234", "",
            "Message.Z11__Rejects: Z11: Rejects (#)", "Statistic.Z11__Rejects: 7", "",
            "# (SPS) Press 3: Counter-Values,Strt=10,No=2", ""}),
     0,
     0.9},
    {"SuccessConText",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     Press3Counters,
     Lines({"ConText.Z10__Parts_good 1234, <Z10: Parts good (pcs)>",
            "ConText.Z11__Rejects 7, <Z11: Rejects (#)>",
            "# (SPS) Press 3: Counter-Values,Strt=10,No=2", ""}),
     0,
     0.9},
    {"ConnectionFailsXml",
     "",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     false,
     {},
     Lines({"", "<Prtg>", "<Error>1</Error>",
            "<Text>Unit Connection: SPS TCP : Connection refused</Text>", "", "", "</Prtg>", ""}),
     0,
     2.9},
    {"ConnectionFailsStatistic",
     "Output=Statistic",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     false,
     {},
     Lines({"# Error: Unit Connection: SPS TCP : Connection refused", ""}),
     0,
     2.9},
    {"ConnectionRetrySucceeds",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=1"},
     true,
     {"10=1234", plcsim::kRefuseFirst},
     Lines({"ConText.Z10__Parts_good 1234, <Z10: Parts good (pcs)>",
            "# (SPS) Press 3: Counter-Values,Strt=10,No=1", ""}),
     0,
     2.9},
    {"CounterReadFailsXml",
     "",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kFailRead},
     Lines({"", "<Prtg>", "<Error>1</Error>", "<Text>Z-Read: SPS CPU : Item not available</Text>",
            "", "", "</Prtg>", ""}),
     0,
     0.9},
    {"CounterReadFailsConText",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kFailRead},
     Lines({"# Error: Z-Read: SPS CPU : Item not available", ""}),
     0,
     0.9},
    {"EmptyWindowIsLeftToTheLibrary",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=0"},
     true,
     {},
     Lines({"# Error: Z-Read: SPS CLI : invalid param(s) supplied", ""}),
     0,
     0.9},
    {"ClockFailsXml",
     "",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kDropOnClock},
     Lines({"", "<Prtg>", "<Error>1</Error>", "<Text>Error 1008: SPS Date/Time failed...</Text>",
            "", "</Prtg>"}),
     0,
     0},
    {"ClockFailsStatistic",
     "Output=Statistic",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kDropOnClock},
     Lines({"# Error: Error 1008: SPS Date/Time failed..."}),
     0,
     0},
    {"MarkupInTextsIsEscapedInXmlOnly",
     "",
     "IP-Addr....: {ip}\nSPS-Rack...: 0\nSPS-Slot...: 2\nDescription: Press & Stamp &amp; <Hall "
     "2>\n"
     "* Z3: A<B;m&m\n",
     {"Line1.Prf", "Strt=3,No=1"},
     true,
     {"3=5"},
     Lines({"", "<Prtg>", "", "<Result><Channel>Z3: A&lt;B</Channel>", "<Unit>Custom</Unit>",
            "<CustomUnit>m&amp;m</CustomUnit>", "<Value>5</Value></Result>", "",
            "<Text>(SPS) Press &amp; Stamp &amp; &lt;Hall 2&gt;: Counter-Values,Strt=3,No=1</Text>",
            "", "</Prtg>", ""}),
     0,
     0.9},
    {"MarkupInTextsStaysInConText",
     "Output=ConText",
     "IP-Addr....: {ip}\nSPS-Rack...: 0\nSPS-Slot...: 2\nDescription: Press & Stamp\n* Z3: "
     "A<B;m&m\n",
     {"Line1.Prf", "Strt=3,No=1"},
     true,
     {"3=5"},
     Lines({"ConText.Z3__A<B 5, <Z3: A<B (m&m)>",
            "# (SPS) Press & Stamp: Counter-Values,Strt=3,No=1", ""}),
     0,
     0.9},
    {"BcdOverrideAndBadDigits",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=3,Bcd"},
     true,
     {"10=0x1999", "11=0x00A1", "12=0x0042"},
     Lines({"ConText.Z10__Parts_good 999, <Z10: Parts good (Bcd)>",
            "ConText.Z12__ 42, <Z12:  (Bcd)>", "# (SPS) Press 3: Counter-Values,Strt=10,No=3,Bcd",
            ""}),
     0,
     0.9},
    {"StatisticKeepsTenChannels",
     "Output=Statistic",
     "IP-Addr....: {ip}\nSPS-Rack...: 0\nSPS-Slot...: 2\nDescription: D\n",
     {"Line1.Prf", "Strt=0,No=12"},
     true,
     {"0=1", "11=12"},
     Lines({"Message.Z0__: Z0:  (#)",
            "Statistic.Z0__: 1",
            "",
            "Message.Z1__: Z1:  (#)",
            "Statistic.Z1__: 0",
            "",
            "Message.Z2__: Z2:  (#)",
            "Statistic.Z2__: 0",
            "",
            "Message.Z3__: Z3:  (#)",
            "Statistic.Z3__: 0",
            "",
            "Message.Z4__: Z4:  (#)",
            "Statistic.Z4__: 0",
            "",
            "Message.Z5__: Z5:  (#)",
            "Statistic.Z5__: 0",
            "",
            "Message.Z6__: Z6:  (#)",
            "Statistic.Z6__: 0",
            "",
            "Message.Z7__: Z7:  (#)",
            "Statistic.Z7__: 0",
            "",
            "Message.Z8__: Z8:  (#)",
            "Statistic.Z8__: 0",
            "",
            "Message.Z9__: Z9:  (#)",
            "Statistic.Z9__: 0",
            "",
            "# (SPS) D: Counter-Values,Strt=0,No=12; 2 channels not shown (the Statistic form "
            "takes 10): Z10 and Z11",
            ""}),
     0,
     0.9},
};

class SensorRun : public ::testing::TestWithParam<size_t> {};

TEST_P(SensorRun, WritesExactlyWhatTheHostReads) {
  const RunCase& c = Cases[GetParam()];
  const std::string address = "127.0.0." + std::to_string(10 + GetParam());
  const std::string dir = MakeTempDir();
  if (c.Installation) WriteFile(dir + "/Vantrel.ini", c.Installation);
  if (c.Profile) WriteFile(dir + "/Line1.Prf", Replaced(c.Profile, "{ip}", address));

  // Outside a sensor directory the run reads C:\Prtg_Path.Txt under Wine,
  // which other tests write.
  std::optional<PrtgPathFileLock> prtgPathFile;
  if (!c.Installation) prtgPathFile.emplace();

  SimulatedPlc plc{};
  if (c.PlcListens) plc = StartSimulatedPlc(address, c.PlcOptions);
  ProcessResult result = RunSensorProcess(c.Args, dir);
  if (c.PlcListens) StopSimulatedPlc(plc);

  EXPECT_EQ(result.Stdout, Replaced(c.Stdout, "{dir}/", HostPath(dir + "/")));
  EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
  EXPECT_GE(result.Seconds, c.MinSeconds);
  EXPECT_LT(result.Seconds, c.MinSeconds + 10.0);
  ExpectWellFormedIfXml(result.Stdout);
}

INSTANTIATE_TEST_SUITE_P(Table, SensorRun, ::testing::Range<size_t>(0, std::size(Cases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(Cases[row.param].Name);
                         });

}  // namespace
