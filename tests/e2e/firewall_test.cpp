// A firewall between the monitoring host and the PLC: nftables rules in a
// network namespace the test makes for itself drop ICMP echo, port 102 or
// everything to a PLC's address. The sensor needs no ping, gives a silent
// port up after 0.75 s per attempt as "TCP : Unreachable peer", and reports
// each case in every form and in the trace as the Linux program does; under
// Wine the same rows prove the Windows program.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/private_network.h"
#include "support/process.h"
#include "support/sensor.h"

namespace {

enum class Firewall { Open, DropsEcho, DropsPort, DropsAll };

const char* const Press3 =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n"
    "SPS-Type...: S7 - 300\r\n"
    "SPS-Profile: Press three\r\n"
    "Description: Press 3\r\n"
    "* Z10: Parts good;pcs\r\n"
    "* Z11: Rejects\r\n";

const char* const Logo =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 0\r\n"
    "SPS-Type...: LOGO!\r\n"
    "SPS-Local..: 10.00\r\n"
    "SPS-Remote.: 20.00\r\n"
    "SPS-Profile: Logo three\r\n"
    "Description: Logo 3\r\n"
    "* Z10: Parts good;pcs\r\n";

// The library's texts, as the host reads them and as the trace has them.
const std::string UnreachablePeer = "SPS TCP : Unreachable peer";
const std::string Unreachable = "Unit Connection: " + UnreachablePeer;
const std::string UnreachableTrace = "SPS Unit Connection --> " + UnreachablePeer;
const std::string Refused = "Unit Connection: SPS TCP : Connection refused";
const std::string RefusedTrace = "SPS Unit Connection --> SPS TCP : Connection refused";

std::string XmlError(const std::string& text) {
  return Lines(
      {"", "<Prtg>", "<Error>1</Error>", "<Text>" + text + "</Text>", "", "", "</Prtg>", ""});
}

// The trace up to the connection, "{ip}" for the PLC's address.
std::vector<std::string> S7Opening(std::vector<std::string> rest) {
  std::vector<std::string> lines = {
      "VRK Vantrel Ver 3.2 / 18.01.22", "VRK Params: Press three Strt=10,No=2",
      "VRK IP={ip},SPS=S7-300", "SPS Starting Connection...", "SPS Connection-Type: PG"};
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

const std::vector<std::string> S7Unreachable =
    S7Opening({"SPS Connection failed - Retry", UnreachableTrace, "SPS Ending Connection..."});

struct FirewallCase {
  const char* Name;
  Firewall Rule;
  bool PlcListens;
  const char* Installation;
  const char* ProfileName;  // Profiler.Prf switches the trace on
  std::string Profile;      // "{ip}" becomes the PLC's address
  std::string Stdout;
  int ExitStatus;
  std::vector<std::string> Trace;  // the messages, "{ip}" for the address; traced runs only
  double MinSeconds;
  double MaxSeconds;  // generous, but far below what a blocking connect would wait
};

const FirewallCase Cases[] = {
    {"EchoDroppedReadsTheCounters", Firewall::DropsEcho, true, "", "Profiler.Prf", Press3,
     Lines({"", "<Prtg>", "", "<Result><Channel>Z10: Parts good</Channel>", "<Unit>Custom</Unit>",
            "<CustomUnit>pcs</CustomUnit>", "<Value>1234</Value></Result>", "",
            "<Result><Channel>Z11: Rejects</Channel>", "<Value>7</Value></Result>", "",
            "<Text>(SPS) Press 3: Counter-Values,Strt=10,No=2</Text>", "", "</Prtg>", ""}),
     0,
     S7Opening({"SPS Unit Connection: OK", "SPS Connected: {ip} Rack=0, Slot=2",
                "PDU Requested = 480", "PDU Negotiated = 480", "PDU Date/Time: <clock>",
                "SET Z Start=10, Items=2, Size=4", "SPS Z-Read: OK",
                "DMP 04 D2 00 07  .. .. .. .. .. .. .. .. .. ..", "SPS Ending Connection..."}),
     0, 3},
    // 0.75 s per attempt and the 2 s before the retry.
    {"PortDroppedIsAnUnreachablePeer", Firewall::DropsPort, true, "Output=ConText", "Profiler.Prf",
     Press3, Lines({"# Error: " + Unreachable, ""}), 0, S7Unreachable, 3.4, 5},
    {"EverythingDroppedIsAnUnreachablePeer", Firewall::DropsAll, true, "", "Profiler.Prf", Press3,
     XmlError(Unreachable), 0, S7Unreachable, 3.4, 5},
    // Without the trace the run ends with its closing pause of 1 s.
    {"PortDroppedStatistic",
     Firewall::DropsPort,
     true,
     "Output=Statistic",
     "Line1.Prf",
     Press3,
     Lines({"# Error: " + Unreachable, ""}),
     0,
     {},
     4.4,
     6},
    {"PortDroppedPlugin",
     Firewall::DropsPort,
     true,
     "Output=Plugin",
     "Line1.Prf",
     Press3,
     "S7 COUNTERS CRITICAL - " + Unreachable + "\n",
     2,
     {},
     // The Plugin form ends without the closing pause.
     3.4,
     6},
    // A LOGO! is tried once.
    {"LogoPortDropped",
     Firewall::DropsPort,
     true,
     "Output=ConText",
     "Profiler.Prf",
     Logo,
     Lines({"# Error: " + Unreachable, ""}),
     0,
     {"VRK Vantrel Ver 3.2 / 18.01.22", "VRK Params: Logo three Strt=10,No=2",
      "VRK IP={ip},SPS=LOGO!", "SPS Starting Connection...", UnreachableTrace,
      "SPS Ending Connection..."},
     0.7,
     2.5},
    {"RefusedPortUnchanged", Firewall::Open, false, "Output=ConText", "Profiler.Prf", Press3,
     Lines({"# Error: " + Refused, ""}), 0,
     S7Opening({"SPS Connection failed - Retry", RefusedTrace, "SPS Ending Connection..."}), 1.9,
     4},
    {"ReachablePlcUnchanged",
     Firewall::Open,
     true,
     "Output=Plugin",
     "Line1.Prf",
     Press3,
     Lines({"S7 COUNTERS OK - (SPS) Press 3: Counter-Values,Strt=10,No=2 | 'Z10 Parts "
            "good'=1234;;;; 'Z11 Rejects'=7;;;;",
            "Z10: Parts good = 1234 pcs", "Z11: Rejects = 7"},
           "\n"),
     0,
     {},
     0,
     3},
};

std::string Address(size_t row) { return "127.0.0." + std::to_string(240 + row); }

const char* const TableName = "vantrel_firewall_test";

// Dropped on the way in, as at a firewall between host and PLC: the sender
// sees no refusal, only silence.
std::string Ruleset() {
  std::string rules =
      std::string("table ip ") + TableName +
      " {\n  chain input {\n    type filter hook input priority 0; policy accept;\n";
  for (size_t row = 0; row < std::size(Cases); ++row) {
    const std::string to = "    ip daddr " + Address(row);
    switch (Cases[row].Rule) {
      case Firewall::Open:
        break;
      case Firewall::DropsEcho:
        rules += to + " icmp type echo-request drop\n";
        break;
      case Firewall::DropsPort:
        rules += to + " tcp dport 102 drop\n";
        break;
      case Firewall::DropsAll:
        rules += to + " drop\n";
        break;
    }
  }
  return rules + "  }\n}\n";
}

// One test for the whole table: the namespace and, under Wine, its server
// are made once.
TEST(Firewall, SensorReachesThePlcExactlyWhenThePortAnswers) {
  {
    PrivateNetwork network(Ruleset());
    ASSERT_NE(ListedNftRules().find(TableName), std::string::npos);
    PrivateWineServer wine;

    for (size_t row = 0; row < std::size(Cases); ++row) {
      const FirewallCase& c = Cases[row];
      SCOPED_TRACE(c.Name);
      const std::string address = Address(row);
      const std::string dir = MakeTempDir();
      WriteFile(dir + "/Vantrel.ini", c.Installation);
      WriteFile(dir + "/" + c.ProfileName, Replaced(c.Profile, "{ip}", address));

      std::optional<ScopedSimulatedPlc> plc;
      if (c.PlcListens) plc.emplace(address, std::vector<std::string>{"10=1234", "11=7"});
      ProcessResult run = RunSensorProcess({c.ProfileName, "Strt=10,No=2"}, dir, c.MaxSeconds + 60);
      plc.reset();

      EXPECT_EQ(run.Stdout, c.Stdout);
      EXPECT_EQ(run.ExitStatus, c.ExitStatus) << run.Stderr;
      EXPECT_EQ(run.Stderr, "");
      EXPECT_GE(run.Seconds, c.MinSeconds);
      EXPECT_LT(run.Seconds, c.MaxSeconds);
      ExpectWellFormedIfXml(run.Stdout);
      if (!c.Trace.empty()) {
        std::vector<std::string> lines;
        for (const std::string& message : c.Trace) {
          lines.push_back("hh:mm:ss " + Replaced(message, "{ip}", address));
        }
        EXPECT_EQ(UntimedTrace(ReadFile(dir + "/Profiler.Trc")), Lines(lines));
      }
    }
  }
  // Back in the namespace the test came from, whose firewall never saw the rules.
  EXPECT_EQ(ListedNftRules().find(TableName), std::string::npos);
}

// The setup commands behind a firewall that drops everything to the PLC: a
// person learns within seconds that nothing answers, and why that may be.
TEST(Firewall, SetupCommandsReportASilentAddressAtOnce) {
  const std::string discovered = "127.0.0.238";
  const std::string checked = "127.0.0.239";
  PrivateNetwork network(std::string("table ip ") + TableName +
                         " {\n  chain input {\n    type filter hook input priority 0; policy "
                         "accept;\n    ip daddr " +
                         discovered + " drop\n    ip daddr " + checked + " drop\n  }\n}\n");
  PrivateWineServer wine;
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "");
  WriteFile(dir + "/Line1.Prf", Replaced(Press3, "{ip}", checked));

  ProcessResult discover = RunSensorProcess({"--discover", discovered}, dir, 60);
  EXPECT_NE(discover.Stdout.find("\r\nPort 102: no answer within 1000 ms. A firewall drops the "
                                 "connection (port 102/TCP must be open), the device is off, "
                                 "or no device has this address.\r\n"),
            std::string::npos)
      << discover.Stdout;
  EXPECT_EQ(discover.ExitStatus, 1);
  EXPECT_LT(discover.Seconds, 5.0);

  ProcessResult check = RunSensorProcess({"--check", "Line1.Prf", "Strt=10,No=2"}, dir, 60);
  EXPECT_NE(check.Stdout.find("\r\nPort 102: no answer within 750 ms\r\nHint: nothing answers at " +
                              checked +
                              ": a firewall drops the connection (port 102/TCP must be open; "
                              "ping is not needed), the device is off, or no device has this "
                              "address\r\n"),
            std::string::npos)
      << check.Stdout;
  EXPECT_NE(check.Stdout.find(Unreachable), std::string::npos) << check.Stdout;
  EXPECT_EQ(check.ExitStatus, 3);
  // The sensor run's own bound (two attempts of 0.75 s and the pause between)
  // and the check's own port test.
  EXPECT_LT(check.Seconds, 10.0);
}

}  // namespace

namespace {

// A router or this machine that answers "no way there" at once: the setup
// commands name what was answered, not a silence that never was.
TEST(Firewall, SetupCommandsNameAnUnreachableAddress) {
  struct Row {
    const char* Address;
    const char* Icmp;
    const char* Answer;
  };
  const Row rows[] = {{"127.0.0.236", "host-unreachable", "no route to the host"},
                      {"127.0.0.237", "net-unreachable", "network unreachable"}};
  std::string rules = std::string("table ip ") + TableName +
                      " {\n  chain input {\n    type filter hook input priority 0; policy "
                      "accept;\n";
  for (const Row& row : rows) {
    rules += std::string("    ip daddr ") + row.Address + " tcp dport 102 reject with icmp type " +
             row.Icmp + "\n";
  }
  PrivateNetwork network(rules + "  }\n}\n");
  PrivateWineServer wine;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Address);
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/Vantrel.ini", "");
    WriteFile(dir + "/Line1.Prf", Replaced(Press3, "{ip}", row.Address));
    const std::string hint = std::string("this machine or a router on the way knows no way to ") +
                             row.Address +
                             ": check the address, and this machine's address, subnet mask and "
                             "gateway; a router or firewall may also answer so for a device "
                             "that is off";

    ProcessResult discover = RunSensorProcess({"--discover", row.Address}, dir, 60);
    EXPECT_NE(discover.Stdout.find(std::string("\r\nPort 102: ") + row.Answer + " ("),
              std::string::npos)
        << discover.Stdout;
    EXPECT_NE(discover.Stdout.find(" ms). Hint: " + hint + "\r\n"), std::string::npos)
        << discover.Stdout;
    EXPECT_EQ(discover.ExitStatus, 1);

    ProcessResult check = RunSensorProcess({"--check", "Line1.Prf", "Strt=10,No=2"}, dir, 60);
    EXPECT_NE(check.Stdout.find(std::string("\r\nPort 102: ") + row.Answer + " ("),
              std::string::npos)
        << check.Stdout;
    EXPECT_NE(check.Stdout.find(" ms)\r\nHint: " + hint + "\r\n"), std::string::npos)
        << check.Stdout;
    EXPECT_EQ(check.Stdout.find("no answer within"), std::string::npos) << check.Stdout;
    EXPECT_EQ(check.ExitStatus, 3);
  }
}

}  // namespace
