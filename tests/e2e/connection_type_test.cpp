// The type the sensor connects as: PG unless the profile's connection line
// asks for OP or S7 Basic, seen by the simulated PLC as the remote TSAP the
// request names; a CPU whose PG connection an engineer's laptop holds takes
// the sensor as an OP only. The check names the line where it is no type or
// does nothing, and the discovery says which types the CPU takes.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "plcsim_faults.h"
#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "support/sensor.h"

namespace {

// "{conn}" the row's connection lines, where a profile keeps its keys.
const char* const Press3 =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n"
    "SPS-Type...: S7 - 300\r\n"
    "{conn}"
    "Description: Press 3\r\n"
    "* Z10: Parts good;pcs\r\n";

const std::vector<std::string> Window = {"Line1.Prf", "Strt=10,No=1"};

// What the simulator logged of the connection requests: it writes each line
// before it answers, so all are there once the run is over.
std::string LoggedConnects(int fd) {
  std::string text;
  pollfd wait = {fd, POLLIN, 0};
  char c;
  while (poll(&wait, 1, 300) > 0 && read(fd, &c, 1) == 1) text += c;
  return text;
}

struct Outcome {
  ProcessResult Run;
  std::string Connects;
  std::string Trace;
};

// One run of Press3 with `connection` in place of "{conn}", against a
// simulator that logs the connection requests.
Outcome RunWithConnection(const std::string& address, const std::string& installation,
                          const std::string& connection, const std::vector<std::string>& plcOptions,
                          const std::vector<std::string>& args) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", installation);
  WriteFile(dir + "/" + args[0], Replaced(Replaced(Press3, "{conn}", connection), "{ip}", address));
  ScopedSimulatedPlc plc(address, With({plcsim::kLogConnects, "10=23"}, plcOptions));
  Outcome outcome;
  outcome.Run = RunSensorProcess(args, dir);
  outcome.Connects = LoggedConnects(plc.Plc().ExitWatch);
  plc.Stop();
  outcome.Trace = args[0] == "Profiler.Prf" ? UntimedTrace(ReadFile(dir + "/Profiler.Trc")) : "";
  return outcome;
}

const std::string Counted =
    Lines({"S7 COUNTERS OK - (SPS) Press 3: Counter-Values,Strt=10,No=1 | 'Z10 Parts good'=23;;;;",
           "Z10: Parts good = 23 pcs"},
          "\n");
const std::string Refused = "Unit Connection: SPS ISO : Bad PDU format";
const std::string Invalid = "Error 1007: Profile Parameters invalid...";

struct ConnectionCase {
  const char* Name;
  const char* Installation;
  std::string Connection;
  std::vector<std::string> PlcOptions;
  std::string Stdout;
  int ExitStatus;
  // The connection requests as the PLC saw them, local/remote TSAP.
  std::string Connects;
};

const ConnectionCase ConnectionCases[] = {
    {"NoLineIsPg", "Output=Plugin", "", {}, Counted, 0, "connect 0100/0102\n"},
    {"Pg", "Output=Plugin", "Connection.: PG\r\n", {}, Counted, 0, "connect 0100/0102\n"},
    // The engineer's laptop holds the PG connection: an OP still connects.
    {"OpWhilePgTaken",
     "Output=Plugin",
     "Connection.: OP\r\n",
     {plcsim::kPgTaken},
     Counted,
     0,
     "connect 0100/0202\n"},
    {"Basic", "Output=Plugin", "Connection.: Basic\r\n", {}, Counted, 0, "connect 0100/0302\n"},
    // A PG is refused at the connection request, and again on the retry.
    {"PgWhilePgTakenPlugin",
     "Output=Plugin",
     "",
     {plcsim::kPgTaken},
     Lines({"S7 COUNTERS CRITICAL - " + Refused}, "\n"),
     2,
     "connect 0100/0102 refused\nconnect 0100/0102 refused\n"},
    {"PgWhilePgTakenXml",
     "Output=Xml",
     "Connection.: PG\r\n",
     {plcsim::kPgTaken},
     Lines(
         {"", "<Prtg>", "<Error>1</Error>", "<Text>" + Refused + "</Text>", "", "", "</Prtg>", ""}),
     0,
     "connect 0100/0102 refused\nconnect 0100/0102 refused\n"},
    // The old key stays as it was; the new line decides over it, wherever
    // either stands.
    {"OldLetterO", "Output=Plugin", "SPS-ConTyp.: O\r\n", {}, Counted, 0, "connect 0100/0202\n"},
    {"NewLineBeforeOldLetter",
     "Output=Plugin",
     "Connection.: OP\r\nSPS-ConTyp.: P\r\n",
     {plcsim::kPgTaken},
     Counted,
     0,
     "connect 0100/0202\n"},
    {"NewLineAfterOldLetter",
     "Output=Plugin",
     "SPS-ConTyp.: S\r\nConnection.: PG\r\n",
     {},
     Counted,
     0,
     "connect 0100/0102\n"},
    // No type: the run stops before it connects.
    {"LowerCaseXml",
     "Output=Xml",
     "Connection.: op\r\n",
     {},
     Lines({"<Prtg>", "", "<Error>1</Error>", "<Text>" + Invalid + "</Text>", "", "</Prtg>"}),
     0,
     ""},
    {"NoSuchTypePlugin",
     "Output=Plugin",
     "Connection.: PD\r\n",
     {},
     Lines({"S7 COUNTERS UNKNOWN - " + Invalid}, "\n"),
     3,
     ""},
    {"EmptyConText", "Output=ConText", "Connection.: \r\n", {}, Lines({Invalid}), 0, ""},
};

class ConnectionType : public ::testing::TestWithParam<size_t> {};

TEST_P(ConnectionType, ReachesThePlcAsTheLineAsks) {
  const ConnectionCase& c = ConnectionCases[GetParam()];
  Outcome outcome = RunWithConnection("127.0.52." + std::to_string(10 + GetParam()), c.Installation,
                                      c.Connection, c.PlcOptions, Window);
  EXPECT_EQ(outcome.Run.Stdout, c.Stdout);
  EXPECT_EQ(outcome.Run.ExitStatus, c.ExitStatus) << outcome.Run.Stderr;
  EXPECT_EQ(outcome.Run.Stderr, "");
  EXPECT_EQ(outcome.Connects, c.Connects);
  ExpectWellFormedIfXml(outcome.Run.Stdout);
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectionType,
                         ::testing::Range<size_t>(0, std::size(ConnectionCases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(ConnectionCases[row.param].Name);
                         });

// The trace names the type the run connects as.
TEST(ConnectionTypeTrace, NamesTheTypeBeforeTheConnect) {
  const struct {
    const char* Line;
    const char* Traced;
  } cases[] = {{"Connection.: OP\r\n", "OP"}, {"Connection.: Basic\r\n", "S7 Basic"}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Line);
    const std::string address = "127.0.52." + std::to_string(30 + i);
    Outcome outcome = RunWithConnection(address, "Output=Plugin", cases[i].Line, {},
                                        {"Profiler.Prf", "Strt=10,No=1"});
    EXPECT_EQ(outcome.Run.ExitStatus, 0) << outcome.Run.Stdout;
    EXPECT_EQ(
        outcome.Trace,
        Lines({"hh:mm:ss VRK Vantrel Ver 3.2 / 18.01.22", "hh:mm:ss VRK Params:  Strt=10,No=1",
               "hh:mm:ss VRK IP=" + address + ",SPS=S7-300", "hh:mm:ss SPS Starting Connection...",
               std::string("hh:mm:ss SPS Connection-Type: ") + cases[i].Traced,
               "hh:mm:ss SPS Unit Connection: OK",
               "hh:mm:ss SPS Connected: " + address + " Rack=0, Slot=2",
               "hh:mm:ss PDU Requested = 480", "hh:mm:ss PDU Negotiated = 480",
               "hh:mm:ss PDU Date/Time: <clock>", "hh:mm:ss SET Z Start=10, Items=1, Size=2",
               "hh:mm:ss SPS Z-Read: OK", "hh:mm:ss DMP 00 17  .. .. .. .. .. .. .. .. .. .. .. ..",
               "hh:mm:ss SPS Ending Connection..."}));
  }
}

struct CheckCase {
  const char* Name;
  std::string Profile;  // "{ip}" the PLC's address
  std::vector<std::string> PlcOptions;
  std::vector<std::string> Lines;
  int ExitStatus;
};

const std::string Logo =
    "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 0\r\nSPS-Type...: LOGO!\r\n"
    "SPS-Local..: 01.00\r\nSPS-Remote.: 02.00\r\nConnection.: OP\r\nDescription: L\r\n"
    "* Z10: Parts good;pcs\r\n";

const CheckCase CheckCases[] = {
    {"NamesTheLineThatIsNoType",
     Replaced(Press3, "{conn}", "Connection.: op\r\n"),
     {},
     {"  line 5: Connection.: op",
      "  line 5: Connection.: \"op\" names no connection type: write OP: the sensor run reports "
      "Error 1007",
      "What the host receives (Xml form):", "<Text>" + Invalid + "</Text>",
      "Result: the sensor run reports no counters."},
     3},
    {"OpConnectsWhilePgTaken",
     Replaced(Press3, "{conn}", "SPS-ConTyp.: P\r\nConnection.: OP\r\n"),
     {plcsim::kPgTaken},
     {"  line 6: Connection.: OP and SPS-ConTyp.: \"P\" (line 5) disagree: Connection.: decides, "
      "the sensor connects as OP; delete the SPS-ConTyp.: line",
      "Connecting by rack 0, slot 2 as OP: local TSAP 01.00, remote TSAP 02.02 (a failed connect "
      "is tried once more after 2 s)",
      "Result: the sensor run reports its counters."},
     0},
    {"NoEffectOnALogo",
     Logo,
     {plcsim::kAcceptTsap, "0100/0200"},
     {"  line 7: Connection.: OP has no effect on a LOGO!: it is reached by its TSAPs "
      "(SPS-Local..: and SPS-Remote.:), which the connection's type is part of",
      "Connecting to a LOGO!: local TSAP 01.00, remote TSAP 02.00",
      "Result: the sensor run reports its counters."},
     0},
};

class ConnectionCheck : public ::testing::TestWithParam<size_t> {};

TEST_P(ConnectionCheck, NamesTheLineAndWhatItDoes) {
  const CheckCase& c = CheckCases[GetParam()];
  ProcessResult check = RunAgainstSimulatedPlc(
      "127.0.52." + std::to_string(40 + GetParam()), "Output=Xml\r\n", c.Profile,
      With({"10=23"}, c.PlcOptions), {"--check", "Line1.Prf", "Strt=10,No=1"});
  ExpectLinesInOrder(check.Stdout, c.Lines);
  EXPECT_EQ(check.ExitStatus, c.ExitStatus);
  EXPECT_EQ(check.Stderr, "");
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectionCheck, ::testing::Range<size_t>(0, std::size(CheckCases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(CheckCases[row.param].Name);
                         });

struct DiscoverCase {
  const char* Name;
  std::vector<std::string> PlcOptions;
  std::vector<std::string> Lines;
};

const std::vector<std::string> OpSuggested = {
    "; The CPU accepts OP connections: as an OP, the sensor leaves free the connection",
    "; the CPU keeps for a programming device (an S7-300/400 keeps one); a sensor that",
    "; takes it every scan can lock the engineer's laptop out.", "Connection.: OP"};

std::vector<std::string> Then(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

const DiscoverCase DiscoverCases[] = {
    {"EveryTypeAccepted",
     {},
     Then({"S7-300/400, rack 0, slot 2: connected, PDU 480 bytes",
           "Connection types at rack 0, slot 2: PG, OP and S7 Basic accepted", "",
           "SPS-Type...: S7-300"},
          OpSuggested)},
    // Where the PG connection is taken, the way is found as an OP once no
    // way connects as a PG.
    {"PgTaken",
     {plcsim::kPgTaken, plcsim::kSlot, "2"},
     Then({"S7-300/400, rack 0, slot 2: refused (ISO : Bad PDU format, N ms)",
           "S7, rack 0, every other slot up to 31: refused (ISO : Bad PDU format)",
           "S7-300/400, rack 0, slot 2 as OP: connected, PDU 480 bytes",
           "Connection types at rack 0, slot 2: OP and S7 Basic accepted; PG refused (ISO : Bad "
           "PDU format)",
           "",
           "Profile head for this PLC (S7-300/400, rack 0, slot 2 as OP); put it at the top of "
           "a new profile, add \"Description: \" and a counter line \"* Z<number>: "
           "<name>;<unit>\" per counter:",
           "SPS-Type...: S7-300"},
          OpSuggested)},
    // A CPU that takes a LOGO!'s TSAPs while its PG connection is taken
    // names itself an S7-300 there: no LOGO! head, the OP found instead,
    // and the profile keeps the state line of a list read soundly.
    {"PgTakenLogoTsapsConnect",
     {plcsim::kPgTaken},
     Then({"LOGO! 0BA7, TSAPs 10.00/20.00: connected, PDU 480 bytes",
           "  CPU: 6ES7 315-2EH14-0AB0, CPU 315-2 PN/DP (S7-300), RUN",
           "  Note: an S7-300 answers at these TSAPs, no LOGO!: no LOGO! head is proposed for it",
           "LOGO! 8, TSAPs 01.00/02.00: connected, PDU 480 bytes",
           "S7-300/400, rack 0, slot 2 as OP: connected, PDU 480 bytes", "",
           "Profile head for this PLC (S7-300/400, rack 0, slot 2 as OP); put it at the top of "
           "a new profile, add \"Description: \" and a counter line \"* Z<number>: "
           "<name>;<unit>\" per counter:",
           "SPS-Rack...: 0", "SPS-Slot...: 2", "SPS-Type...: S7-300"},
          Then(OpSuggested, {"CPU-State..: RUN"}))},
    // A CPU that takes no OP keeps the profile as it always was: a PG.
    {"NoOp",
     {plcsim::kAcceptTsap, "0102,0302"},
     {"Connection types at rack 0, slot 2: PG and S7 Basic accepted; OP refused (ISO : Bad PDU "
      "format)",
      "", "SPS-Type...: S7-300", "SPS-ConTyp.: P", "CPU-State..: RUN"}},
};

class ConnectionDiscovery : public ::testing::TestWithParam<size_t> {};

TEST_P(ConnectionDiscovery, SaysWhichTypesTheCpuTakes) {
  const DiscoverCase& c = DiscoverCases[GetParam()];
  const std::string address = "127.0.52." + std::to_string(60 + GetParam());
  ScopedSimulatedPlc plc(address, c.PlcOptions);
  ProcessResult discover = RunSensorProcess({"--discover", address}, MakeTempDir());
  ExpectLinesInOrder(discover.Stdout, c.Lines);
  EXPECT_EQ(discover.Stdout.find("\r\nSPS-ConTyp.: P\r\nConnection.:"), std::string::npos);
  EXPECT_EQ(discover.Stdout.find("\r\nSPS-Type...: LOGO!"), std::string::npos);
  EXPECT_EQ(discover.ExitStatus, 0);
  EXPECT_EQ(discover.Stderr, "");
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectionDiscovery,
                         ::testing::Range<size_t>(0, std::size(DiscoverCases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(DiscoverCases[row.param].Name);
                         });

}  // namespace
