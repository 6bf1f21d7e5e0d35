// Host=ADDRESS on the command line: one profile for every PLC of a kind.
// Names resolve through a hosts file of the test's own: each run sits in a
// mount namespace of its own in which that file is /etc/hosts and the only
// source of names, so no row depends on the machine's DNS.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "support/sensor.h"

namespace {

// Each row's PLC listens on 127.0.7.(20 + row), "{ip}" in the rows.
// The profile names another PLC, where nothing listens: a counter read
// proves Host= was used; a profile may also leave the address out.
const std::string ProfileWithoutAddress =
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n"
    "SPS-Type...: S7-300\r\n"
    "Description: Press\r\n"
    "* Z10: Parts good;pcs\r\n"
    "* Z11: Rejects\r\n";
const std::string ProfileWithAddress = "IP-Addr....: 127.0.7.99\r\n" + ProfileWithoutAddress;

const std::string Counters =
    Lines({"", "<Prtg>", "", "<Result><Channel>Z10: Parts good</Channel>", "<Unit>Custom</Unit>",
           "<CustomUnit>pcs</CustomUnit>", "<Value>1234</Value></Result>", "",
           "<Result><Channel>Z11: Rejects</Channel>", "<Value>7</Value></Result>", "",
           "<Text>(SPS) Press: Counter-Values,Strt=10,No=2</Text>", "", "</Prtg>", ""});

std::string ConnectionError(const std::string& text) {
  return Lines({"", "<Prtg>", "<Error>1</Error>", "<Text>Unit Connection: " + text + "</Text>", "",
                "", "</Prtg>", ""});
}

struct HostCase {
  const char* Name;
  const char* Installation;
  std::string Profile;
  std::vector<std::string> Args;
  std::string Stdout;
  int ExitStatus;
  // Lines the trace must hold (the run asks for it with Profiler.Prf).
  std::vector<std::string> TraceLines;
};

const HostCase Cases[] = {
    {"Address",
     "",
     ProfileWithAddress,
     {"Line1.Prf", "Strt=10,No=2", "Host={ip}"},
     Counters,
     0,
     {}},
    {"AddressBeforeTheWindowWithTrace",
     "",
     ProfileWithoutAddress,
     {"Line1.Prf", "Host={ip}", "Strt=10,No=2", "Profiler.Prf"},
     Counters,
     0,
     {"VRK Params: Line1.Prf Strt=10,No=2 Profiler.Prf", "VRK IP={ip},SPS=S7-300",
      "SPS Connected: {ip} Rack=0, Slot=2"}},
    {"NameFromTheHostsFile",
     "",
     ProfileWithAddress,
     {"Line1.Prf", "Strt=10,No=2", "Host=press-7.plant.test", "Profiler.Prf"},
     Counters,
     0,
     {"VRK IP=press-7.plant.test,SPS=S7-300", "SPS Host press-7.plant.test = {ip}",
      "SPS Connected: {ip} Rack=0, Slot=2"}},
    {"NameThatDoesNotResolve",
     "",
     ProfileWithAddress,
     {"Line1.Prf", "Strt=10,No=2", "Host=press-8.plant.test", "Profiler.Prf"},
     ConnectionError("SPS TCP : Host press-8.plant.test not found"),
     0,
     {"SPS Unit Connection --> SPS TCP : Host press-8.plant.test not found",
      "SPS Ending Connection..."}},
    {"NameThatDoesNotResolvePlugin",
     "Output=Plugin\r\n",
     ProfileWithAddress,
     {"Line1.Prf", "Strt=10,No=2", "Host=press-8.plant.test"},
     "S7 COUNTERS CRITICAL - Unit Connection: SPS TCP : Host press-8.plant.test not found\n",
     2,
     {}},
    // 16 characters, one digit too many: never handed to the library.
    {"SixteenCharacters",
     "",
     ProfileWithAddress,
     {"Line1.Prf", "Strt=10,No=2", "Host=127.0.7.20000"},
     ConnectionError("SPS TCP : Invalid address"),
     0,
     {}},
    // The library would read these as an address of four parts.
    {"ThreeParts",
     "",
     ProfileWithAddress,
     {"Line1.Prf", "Strt=10,No=2", "Host=127.0.1813"},
     ConnectionError("SPS TCP : Invalid address"),
     0,
     {}},
    {"OctalPart",
     "",
     ProfileWithAddress,
     {"Line1.Prf", "Strt=10,No=2", "Host=127.0.03425"},
     ConnectionError("SPS TCP : Invalid address"),
     0,
     {}},
    // An address that is none is the configuration's fault: UNKNOWN for a
    // Monitoring Plugins host, by rack and slot as by a LOGO!'s TSAPs.
    {"PartOutOfRangePlugin",
     "Output=Plugin\r\n",
     ProfileWithAddress,
     {"Line1.Prf", "Strt=10,No=2", "Host=127.0.0.300"},
     "S7 COUNTERS UNKNOWN - Unit Connection: SPS TCP : Invalid address\n",
     3,
     {}},
    {"PartOutOfRangeLogoPlugin",
     "Output=Plugin\r\n",
     "SPS-Rack...: 0\r\nSPS-Slot...: 2\r\nSPS-Type...: LOGO!\r\nSPS-Local..: 10.00\r\n"
     "SPS-Remote.: 20.00\r\n"
     "Description: Press\r\n* VW10: Pressure;mbar\r\n",
     {"Line1.Prf", "Host=127.0.0.300"},
     "S7 COUNTERS UNKNOWN - Unit Connection: SPS TCP : Invalid address\n",
     3,
     {}},
    // A name that does not resolve stays CRITICAL (above): a resolver that
    // is down cuts the way to the PLC as a cable does.
    {"EmptyWithoutProfileAddress",
     "",
     ProfileWithoutAddress,
     {"Line1.Prf", "Strt=10,No=2", "Host="},
     Lines({"<Prtg>", "", "<Error>1</Error>",
            "<Text>Error 1007: Profile Parameters invalid...</Text>", "", "</Prtg>"}),
     0,
     {}},
    // Window and host in one argument, as an Icinga 2 argument or a quoted
    // parameter passes them.
    {"InsideTheWindowArgument",
     "",
     ProfileWithoutAddress,
     {"Line1.Prf", "Strt=10,No=2 Host={ip}", "Profiler.Prf"},
     Counters,
     0,
     {"VRK Params: Line1.Prf Strt=10,No=2 Profiler.Prf", "VRK IP={ip},SPS=S7-300",
      "SPS Connected: {ip} Rack=0, Slot=2"}},
    {"InsideTheWindowArgumentPlugin",
     "Output=Plugin\r\n",
     ProfileWithAddress,
     {"Line1.Prf", "Host={ip} Strt=10,No=2"},
     "S7 COUNTERS OK - (SPS) Press: Counter-Values,Strt=10,No=2 | 'Z10 Parts good'=1234;;;; "
     "'Z11 Rejects'=7;;;;\nZ10: Parts good = 1234 pcs\nZ11: Rejects = 7\n",
     0,
     {}},
};

// The sensor in a mount namespace whose /etc/hosts is hostsFile and whose
// names come from it alone.
ProcessResult RunWithHostsFile(const std::vector<std::string>& parameters, const std::string& dir,
                               const std::string& hostsFile) {
  WriteFile(dir + "/hosts", hostsFile);
  WriteFile(dir + "/nsswitch.conf", "hosts: files\n");
  SensorCommandLine sensor = SensorCommand();
  std::vector<std::string> args = {
      "--mount",
      "sh",
      "-c",
      "mount --bind \"$1\" /etc/hosts && mount --bind \"$2\" /etc/nsswitch.conf && shift 2 && "
      "exec \"$@\"",
      "sh",
      dir + "/hosts",
      dir + "/nsswitch.conf",
      sensor.Program};
  args.insert(args.end(), sensor.LeadingArgs.begin(), sensor.LeadingArgs.end());
  args.insert(args.end(), parameters.begin(), parameters.end());
  return RunProcess("unshare", args, dir);
}

class HostParameter : public ::testing::TestWithParam<size_t> {};

TEST_P(HostParameter, ReachesThePlcItNames) {
  const HostCase& c = Cases[GetParam()];
  const std::string address = "127.0.7." + std::to_string(20 + GetParam());
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", c.Installation);
  WriteFile(dir + "/Line1.Prf", c.Profile);
  ScopedSimulatedPlc plc(address, {"10=1234", "11=7"});
  std::vector<std::string> args;
  for (const std::string& arg : c.Args) args.push_back(Replaced(arg, "{ip}", address));

  ProcessResult result =
      RunWithHostsFile(args, dir, "127.0.0.1 localhost\n" + address + " press-7.plant.test\n");

  EXPECT_EQ(result.Stdout, c.Stdout);
  EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
  ExpectWellFormedIfXml(result.Stdout);
  if (c.TraceLines.empty()) return;
  const std::string trace = ReadFile(dir + "/Profiler.Trc");
  for (const std::string& line : c.TraceLines) {
    const std::string expected = Replaced(line, "{ip}", address);
    EXPECT_NE(trace.find(" " + expected + "\r\n"), std::string::npos) << expected << "\n" << trace;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostParameter, ::testing::Range<size_t>(0, std::size(Cases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(Cases[row.param].Name);
                         });

// Host= leaves its place empty: a sixth parameter does not move up into the
// parameter line, so "Profiler.Prf" there switches no trace on.
TEST(HostParameterPlace, SixthParameterStaysOutOfTheParameterLine) {
  const std::string address = "127.0.7.90";
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "");
  WriteFile(dir + "/Line1.Prf", ProfileWithoutAddress);
  ScopedSimulatedPlc plc(address, {"10=1234", "11=7"});

  ProcessResult result =
      RunWithHostsFile({"Line1.Prf", "Strt=10,No=2", "Host=" + address, "a", "b", "Profiler.Prf"},
                       dir, "127.0.0.1 localhost\n");

  EXPECT_EQ(result.Stdout, Counters);
  EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_FALSE(std::filesystem::exists(dir + "/Profiler.Trc"));
}

}  // namespace
