// The trace file of whole runs, a trace that cannot be created, and the
// failures that end the process with exit status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "plcsim_faults.h"
#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/process.h"

namespace {

const std::string Sensor = std::string(VANTREL_BIN_DIR) + "/vantrel";
const char* const ClockPattern = "<clock>";

// Every trace line is "hh:mm:ss message" ended by CR LF; "<clock>" in an
// expected message stands for the PLC's "DD.MM.YY hh:mm".
void ExpectTrace(const std::string& file, const std::vector<std::string>& messages) {
  static const std::regex stamp("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] ");
  static const std::regex clock("[0-3][0-9]\\.[01][0-9]\\.[0-9][0-9] [0-2][0-9]:[0-5][0-9]");
  std::vector<std::string> lines;
  size_t begin = 0;
  for (size_t end = file.find("\r\n"); end != std::string::npos; end = file.find("\r\n", begin)) {
    lines.push_back(file.substr(begin, end - begin));
    begin = end + 2;
  }
  EXPECT_EQ(begin, file.size()) << "trace does not end with CR LF";
  ASSERT_EQ(lines.size(), messages.size()) << file;
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_TRUE(std::regex_search(lines[i], stamp)) << lines[i];
    std::string message = lines[i].substr(9);
    size_t at = messages[i].find(ClockPattern);
    if (at == std::string::npos) {
      EXPECT_EQ(message, messages[i]);
    } else {
      EXPECT_EQ(message.substr(0, at), messages[i].substr(0, at));
      EXPECT_TRUE(std::regex_match(message.substr(at), clock)) << message;
    }
  }
}

std::string S7Profile(const std::string& address) {
  return "IP-Addr....: " + address +
         "\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nSPS-Type...: S7 - 300\r\n"
         "SPS-ConTyp.: O\r\nSPS-Profile: Press three\r\nDescription: Press 3\r\n"
         "* Z10: Parts good;pcs\r\n* Z11: Rejects\r\n";
}

struct SensorDir {
  std::string Path = MakeTempDir();
  std::string TracePath() const { return Path + "/Profiler.Trc"; }
};

// A sensor directory whose profile is named Profiler.Prf, which switches the trace on.
SensorDir TracedSensor(const std::string& installation, const std::string& profile) {
  SensorDir dir;
  WriteFile(dir.Path + "/Vantrel.ini", installation);
  WriteFile(dir.Path + "/Profiler.Prf", profile);
  return dir;
}

ProcessResult RunAgainstPlc(const SensorDir& dir, const std::string& address,
                            const std::vector<std::string>& plcOptions,
                            const std::vector<std::string>& args) {
  ScopedSimulatedPlc plc(address, plcOptions);
  return RunProcess(Sensor, args, dir.Path);
}

// What every run of S7Profile traces up to and including the PDU lines.
std::vector<std::string> ConnectedS7Trace(const std::string& address, const std::string& params,
                                          std::vector<std::string> rest) {
  std::vector<std::string> lines = {"VRK Vantrel Ver 3.2 / 18.01.22",
                                    "VRK Params: Press three " + params,
                                    "VRK IP=" + address + ",SPS=S7-300",
                                    "SPS Starting Connection...",
                                    "SPS Connection-Type: OP",
                                    "SPS Unit Connection: OK",
                                    "SPS Connected: " + address + " Rack=0, Slot=2",
                                    "PDU Requested = 480",
                                    "PDU Negotiated = 480"};
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

TEST(Trace, S7RunWithBcdDigits) {
  const std::string address = "127.0.0.60";
  SensorDir dir = TracedSensor("", S7Profile(address));
  ProcessResult run = RunAgainstPlc(dir, address, {"10=0x0123", "11=7"},
                                    {"Profiler.Prf", "Strt=10,No=2,Bcd,Trace", "#Hall", "2"});

  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Stdout, Lines({"", "<Prtg>", "", "<Result><Channel>Z10: Parts good</Channel>",
                               "<Unit>Custom</Unit>", "<CustomUnit>Bcd</CustomUnit>",
                               "<Value>123</Value></Result>", "",
                               "<Result><Channel>Z11: Rejects</Channel>", "<Unit>Custom</Unit>",
                               "<CustomUnit>Bcd</CustomUnit>", "<Value>7</Value></Result>", "",
                               "<Text>(SPS) Press 3: Counter-Values,Strt=10,No=2,Bcd,Trace</Text>",
                               "", "</Prtg>", ""}));
  ExpectTrace(ReadFile(dir.TracePath()),
              ConnectedS7Trace(
                  address, "Strt=10,No=2,Bcd,Trace",
                  {std::string("PDU Date/Time: ") + ClockPattern, "SET Z Start=10, Items=2, Size=4",
                   "SPS Z-Read: OK", "DMP 01 23 00 07  .. .. .. .. .. .. .. .. .. ..", "->123",
                   "->007", "SPS Ending Connection..."}));
  // A run with the trace keyword ends without the closing pause: measured
  // against the same run under another name, which makes it, so that a
  // loaded machine slows both alike.
  WriteFile(dir.Path + "/Line1.Prf", S7Profile(address));
  ProcessResult paused =
      RunAgainstPlc(dir, address, {"10=0x0123", "11=7"}, {"Line1.Prf", "Strt=10,No=2,Bcd,Trace"});
  EXPECT_EQ(paused.ExitStatus, 0);
  EXPECT_GE(paused.Seconds, 1.0);
  EXPECT_LT(run.Seconds, paused.Seconds - 0.5);
}

TEST(Trace, LogoRunConnectsByTsapsWithoutClock) {
  const std::string address = "127.0.0.61";
  SensorDir dir = TracedSensor(
      "Output=ConText\r\n",
      "IP-Addr....: " + address +
          "\nSPS-Rack...: 0\nSPS-Slot...: 1\nSPS-Type...: LOGO!\nSPS-Local..: 10.00\n"
          "SPS-Remote.: 20.00\nSPS-Profile: Logo\nDescription: Pump\n* Z0: Starts;x\n");
  ProcessResult run = RunAgainstPlc(dir, address, {"0=5"}, {"Profiler.Prf", "Strt=0,No=1"});

  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Stdout, Lines({"ConText.Z0__Starts 5, <Z0: Starts (x)>",
                               "# (SPS) Pump: Counter-Values,Strt=0,No=1", ""}));
  ExpectTrace(
      ReadFile(dir.TracePath()),
      {"VRK Vantrel Ver 3.2 / 18.01.22", "VRK Params: Logo Strt=0,No=1",
       "VRK IP=" + address + ",SPS=LOGO!", "SPS Starting Connection...", "SPS Unit Connection: OK",
       "SPS Connected: " + address + ", LTsap=10.00, RTsap=20.00", "PDU Requested = 480",
       "PDU Negotiated = 480", "SET Z Start=0, Items=1, Size=2", "SPS Z-Read: OK",
       "DMP 00 05  .. .. .. .. .. .. .. .. .. .. .. ..", "SPS Ending Connection..."});
}

TEST(Trace, WindowLargerThanOneReplyIsReadRight) {
  // 127 counters do not fit one reply at a PDU of 240 bytes (111 do).
  const std::string address = "127.0.0.62";
  SensorDir dir =
      TracedSensor("Output=ConText", "IP-Addr....: " + address +
                                         "\nSPS-Rack...: 0\nSPS-Slot...: 2\nDescription: Big\n");
  std::vector<std::string> counters = {"--pdu", "240"};
  std::string expected;
  std::vector<std::string> dump;
  std::string dumpLine;
  for (int k = 1; k <= 127; ++k) {
    int value = (k * 517) % 65536;
    counters.push_back(std::to_string(k) + "=" + std::to_string(value));
    expected += "ConText.Z" + std::to_string(k) + "__ " + std::to_string(value) + ", <Z" +
                std::to_string(k) + ":  (#)>\r\n";
    char bytes[8];
    snprintf(bytes, sizeof bytes, "%02X %02X ", value >> 8, value & 0xFF);
    dumpLine += bytes;
    if (k % 8 == 0) {
      dump.push_back("DMP " + dumpLine);
      dumpLine.clear();
    }
  }
  dump.push_back("DMP " + dumpLine);  // 14 bytes: long enough, not filled
  expected += "# (SPS) Big: Counter-Values,Strt=1,No=127\r\n\r\n";

  ProcessResult run = RunAgainstPlc(dir, address, counters, {"Profiler.Prf", "Strt=1,No=127"});

  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Stdout, expected);
  std::vector<std::string> trace = {"VRK Vantrel Ver 3.2 / 18.01.22",
                                    "VRK Params:  Strt=1,No=127",
                                    "VRK IP=" + address + ",SPS=",
                                    "SPS Starting Connection...",
                                    "SPS Connection-Type: PG",
                                    "SPS Unit Connection: OK",
                                    "SPS Connected: " + address + " Rack=0, Slot=2",
                                    "PDU Requested = 480",
                                    "PDU Negotiated = 240",
                                    std::string("PDU Date/Time: ") + ClockPattern,
                                    "SET Z Start=1, Items=127, Size=254",
                                    "SPS Z-Read: OK"};
  trace.insert(trace.end(), dump.begin(), dump.end());
  trace.push_back("SPS Ending Connection...");
  ExpectTrace(ReadFile(dir.TracePath()), trace);
}

TEST(Trace, EightCountersFillOneDumpLine) {
  const std::string address = "127.0.0.69";
  SensorDir dir = TracedSensor("Output=ConText", S7Profile(address));
  ProcessResult run =
      RunAgainstPlc(dir, address, {"20=0xA1B2", "27=0xFFFF"}, {"Profiler.Prf", "Strt=20,No=8"});

  const std::string trace = ReadFile(dir.TracePath());
  EXPECT_NE(trace.find(" SET Z Start=20, Items=8, Size=16\r\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find(" DMP A1 B2 00 00 00 00 00 00 00 00 00 00 00 00 FF FF \r\n"),
            std::string::npos)
      << trace;
  EXPECT_EQ(trace.find(" DMP "), trace.rfind(" DMP ")) << "one dump line only";
  EXPECT_NE(run.Stdout.find("ConText.Z27__ 65535, <Z27:  (#)>\r\n"), std::string::npos);
}

TEST(Trace, FailedConnectionIsRetriedOnce) {
  SensorDir dir = TracedSensor("", S7Profile("127.0.0.63"));
  ProcessResult run = RunProcess(Sensor, {"Profiler.Prf", "Strt=10,No=2"}, dir.Path);

  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_GE(run.Seconds, 1.9);
  ExpectTrace(ReadFile(dir.TracePath()),
              {"VRK Vantrel Ver 3.2 / 18.01.22", "VRK Params: Press three Strt=10,No=2",
               "VRK IP=127.0.0.63,SPS=S7-300", "SPS Starting Connection...",
               "SPS Connection-Type: OP", "SPS Connection failed - Retry",
               "SPS Unit Connection --> SPS TCP : Connection refused", "SPS Ending Connection..."});
}

// A digit too many: the first 15 characters of the address name a PLC that
// listens, with counters of its own. The run must fail exactly as for a text
// that is no address at all, in every form, and never reach that PLC.
TEST(Trace, AddressLongerThanFifteenCharactersReachesNoPlc) {
  const std::string listening = "127.0.4.123";
  const std::string cut = "127.000.004.123";  // what the library would keep of the typo
  const std::string typo = cut + "1";
  ScopedSimulatedPlc plc(listening, {"10=1234", "11=7"});

  // The fixture is sound: the cut address does reach the PLC.
  SensorDir reachable = TracedSensor("Output=ConText", S7Profile(cut));
  ProcessResult read = RunProcess(Sensor, {"Profiler.Prf", "Strt=10,No=2"}, reachable.Path);
  ASSERT_NE(read.Stdout.find("ConText.Z10__Parts_good 1234,"), std::string::npos) << read.Stdout;

  const struct {
    const char* Installation;
    int ExitStatus;
  } forms[] = {{"", 0}, {"Output=ConText", 0}, {"Output=Plugin", 3}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.Installation);
    SensorDir longDir = TracedSensor(form.Installation, S7Profile(typo));
    SensorDir abcDir = TracedSensor(form.Installation, S7Profile("abc"));
    ProcessResult run = RunProcess(Sensor, {"Profiler.Prf", "Strt=10,No=2"}, longDir.Path);
    ProcessResult unparsable = RunProcess(Sensor, {"Profiler.Prf", "Strt=10,No=2"}, abcDir.Path);

    EXPECT_NE(run.Stdout.find("Unit Connection: SPS TCP : Invalid address"), std::string::npos)
        << run.Stdout;
    EXPECT_EQ(run.Stdout, unparsable.Stdout);
    EXPECT_EQ(run.ExitStatus, form.ExitStatus);
    EXPECT_EQ(unparsable.ExitStatus, form.ExitStatus);
    EXPECT_GE(run.Seconds, 1.9);
    const std::pair<const SensorDir*, std::string> traces[] = {{&longDir, typo}, {&abcDir, "abc"}};
    for (const auto& traced : traces) {
      ExpectTrace(
          ReadFile(traced.first->TracePath()),
          {"VRK Vantrel Ver 3.2 / 18.01.22", "VRK Params: Press three Strt=10,No=2",
           "VRK IP=" + traced.second + ",SPS=S7-300", "SPS Starting Connection...",
           "SPS Connection-Type: OP", "SPS Connection failed - Retry",
           "SPS Unit Connection --> SPS TCP : Invalid address", "SPS Ending Connection..."});
    }
  }
}

// Texts the library would read as 127.0.20.1, where a PLC listens: one part
// too few, an octal part, one number, a hexadecimal part. Each must fail as
// "abc" does, in every form and in the check, and never reach that PLC.
TEST(Trace, AddressOfOtherThanFourDecimalPartsReachesNoPlc) {
  ScopedSimulatedPlc plc("127.0.20.1", {"10=1234", "11=7"});
  const char* const typos[] = {"127.0.5121", "127.0.012001", "2130711553", "0x7f.0.20.1"};

  for (const char* installation : {"Output=ConText", "Output=Plugin"}) {
    SensorDir abcDir = TracedSensor(installation, S7Profile("abc"));
    ProcessResult unparsable = RunProcess(Sensor, {"Profiler.Prf", "Strt=10,No=2"}, abcDir.Path);
    ASSERT_NE(unparsable.Stdout.find("Unit Connection: SPS TCP : Invalid address"),
              std::string::npos)
        << unparsable.Stdout;
    for (const char* typo : typos) {
      SCOPED_TRACE(std::string(installation) + " " + typo);
      SensorDir dir = TracedSensor(installation, S7Profile(typo));
      ProcessResult run = RunProcess(Sensor, {"Profiler.Prf", "Strt=10,No=2"}, dir.Path);
      EXPECT_EQ(run.Stdout, unparsable.Stdout);
      EXPECT_EQ(run.ExitStatus, unparsable.ExitStatus);
      ExpectTrace(
          ReadFile(dir.TracePath()),
          {"VRK Vantrel Ver 3.2 / 18.01.22", "VRK Params: Press three Strt=10,No=2",
           "VRK IP=" + std::string(typo) + ",SPS=S7-300", "SPS Starting Connection...",
           "SPS Connection-Type: OP", "SPS Connection failed - Retry",
           "SPS Unit Connection --> SPS TCP : Invalid address", "SPS Ending Connection..."});
    }
  }

  for (const char* typo : typos) {
    SCOPED_TRACE(typo);
    SensorDir dir = TracedSensor("Output=ConText", S7Profile(typo));
    ProcessResult check = RunProcess(Sensor, {"--check", "Profiler.Prf", "Strt=10,No=2"}, dir.Path);
    EXPECT_NE(
        check.Stdout.find("Port 102: not tested; \"" + std::string(typo) + "\" is no IPv4 address"),
        std::string::npos)
        << check.Stdout;
    EXPECT_NE(check.Stdout.find("TCP : Invalid address"), std::string::npos) << check.Stdout;
    EXPECT_EQ(check.Stdout.find("1234"), std::string::npos) << check.Stdout;
  }
}

// A PLC that fails after the connection: what the trace holds after the PDU lines.
struct FailingPlcCase {
  const char* Name;
  const char* Address;
  const char* Fault;
  std::vector<std::string> Tail;
};

const FailingPlcCase FailingPlcs[] = {
    {"ReadFailsWithoutDump",
     "127.0.0.70",
     plcsim::kFailRead,
     {std::string("PDU Date/Time: ") + ClockPattern, "SET Z Start=10, Items=2, Size=4",
      "SPS Z-Read --> SPS CPU : Item not available", "SPS Ending Connection..."}},
    {"ClockThatFailsAtTheLinkAbortsTheRun",
     "127.0.0.64",
     plcsim::kDropOnClock,
     {"SPS Error 1008: SPS Date/Time failed...", "SPS Ending Connection..."}},
};

class FailingPlcTrace : public ::testing::TestWithParam<size_t> {};

TEST_P(FailingPlcTrace, EndsAsTheFailureRequires) {
  const FailingPlcCase& c = FailingPlcs[GetParam()];
  SensorDir dir = TracedSensor("", S7Profile(c.Address));
  ProcessResult run = RunAgainstPlc(dir, c.Address, {c.Fault}, {"Profiler.Prf", "Strt=10,No=2"});

  EXPECT_EQ(run.ExitStatus, 0);
  ExpectTrace(ReadFile(dir.TracePath()), ConnectedS7Trace(c.Address, "Strt=10,No=2", c.Tail));
}

INSTANTIATE_TEST_SUITE_P(Table, FailingPlcTrace,
                         ::testing::Range<size_t>(0, std::size(FailingPlcs)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(FailingPlcs[row.param].Name);
                         });

TEST(Trace, IncompleteProfileLeavesAnEmptyTraceAndTheNextRunReplacesIt) {
  SensorDir dir;
  WriteFile(dir.Path + "/Vantrel.ini", "");
  WriteFile(dir.TracePath(), "12:00:00 an older run\r\n");
  WriteFile(dir.Path + "/Profiler.Prf", "IP-Addr....: 127.0.0.65\n");
  ProcessResult run = RunProcess(Sensor, {"Profiler.Prf"}, dir.Path);
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(ReadFile(dir.TracePath()), "");

  // Without the keyword (other letter case) the file is left as it is.
  WriteFile(dir.Path + "/Line1.Prf", "IP-Addr....: 127.0.0.65\n");
  WriteFile(dir.TracePath(), "kept\r\n");
  run = RunProcess(Sensor, {"Line1.Prf", "profiler.prf"}, dir.Path);
  EXPECT_EQ(ReadFile(dir.TracePath()), "kept\r\n");
}

TEST(Trace, FileThatCannotBeCreatedEndsTheRunAfterAPause) {
  SensorDir dir = TracedSensor("Output=Statistic", S7Profile("127.0.0.66"));
  ASSERT_EQ(mkdir(dir.TracePath().c_str(), 0755), 0);
  ProcessResult run = RunProcess(Sensor, {"Profiler.Prf"}, dir.Path);
  EXPECT_EQ(run.ExitStatus, 0);
  EXPECT_EQ(run.Stdout, "* Trace-File failed...\r\n");
  EXPECT_GE(run.Seconds, 0.9);
  EXPECT_LT(run.Seconds, 5.0);
}

// Neither a pipe that nobody reads nor a link to another file may take the
// trace: the first would hang the run, the second wipe what it points to.
TEST(Trace, FileThatIsNoRegularFileIsRefusedWithoutTouchingIt) {
  SensorDir fifo = TracedSensor("", S7Profile("127.0.0.71"));
  ASSERT_EQ(mkfifo(fifo.TracePath().c_str(), 0644), 0);
  SensorDir link = TracedSensor("Output=ConText", S7Profile("127.0.0.71"));
  const std::string target = link.Path + "/precious.txt";
  WriteFile(target, "keep me\r\n");
  ASSERT_EQ(symlink(target.c_str(), link.TracePath().c_str()), 0);
  SensorDir dangling = TracedSensor("", S7Profile("127.0.0.71"));
  ASSERT_EQ(symlink((dangling.Path + "/elsewhere").c_str(), dangling.TracePath().c_str()), 0);

  for (const SensorDir* dir : {&fifo, &link, &dangling}) {
    ProcessResult run = RunProcess(Sensor, {"Profiler.Prf"}, dir->Path, 20);
    EXPECT_EQ(run.ExitStatus, 0) << dir->Path;
    EXPECT_EQ(run.Stdout, "* Trace-File failed...\r\n") << dir->Path;
    EXPECT_GE(run.Seconds, 0.9) << dir->Path;
    EXPECT_LT(run.Seconds, 5.0) << dir->Path;
  }
  EXPECT_EQ(ReadFile(target), "keep me\r\n");
  struct stat info;
  EXPECT_NE(stat((dangling.Path + "/elsewhere").c_str(), &info), 0);
}

TEST(Trace, FileHeldByAnotherRunIsNeitherUsedNorDestroyed) {
  SensorDir dir = TracedSensor("", S7Profile("127.0.0.67"));
  WriteFile(dir.TracePath(), "10:00:00 VRK the run still writing\r\n");
  int held = open(dir.TracePath().c_str(), O_WRONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  ProcessResult run = RunProcess(Sensor, {"Profiler.Prf"}, dir.Path);
  close(held);
  EXPECT_EQ(run.Stdout, "* Trace-File failed...\r\n");
  EXPECT_EQ(ReadFile(dir.TracePath()), "10:00:00 VRK the run still writing\r\n");
}

struct FailureCase {
  const char* Name;
  std::vector<std::string> Args;
  const char* Profile;
  const char* Stderr;  // must appear in the report on standard error
  bool TraceCreated;
};

const FailureCase Failures[] = {
    {"WindowStartNotANumber",
     {"Line1.Prf", "Strt=abc"},
     "",
     "\"abc\" is not a whole number",
     false},
    {"WindowStartRunsToTheComma", {"Line1.Prf", "Strt=10", ",No=4"}, "", "\"10 \"", false},
    {"WindowCountNotANumber", {"Line1.Prf", "Strt=1,No=8x"}, "", "\"8x\"", false},
    {"CounterNumberNotANumber",
     {"Profiler.Prf"},
     "IP-Addr....: 127.0.0.68\nSPS-Rack...: 0\nSPS-Slot...: 2\n\n* Z1x: A\n",
     "Profiler.Prf:5: counter number \"1x\" is not a whole number",
     true},
    {"RackNotANumber",
     {"Profiler.Prf"},
     "IP-Addr....: 127.0.0.68\nSPS-Rack...: one\nSPS-Slot...: 2\n",
     "/Profiler.Prf: SPS-Rack value \"one\" is not a whole number",
     true},
};

class UnhandledFailure : public ::testing::TestWithParam<size_t> {};

TEST_P(UnhandledFailure, EndsWithStatusOneAndOneReportOnStandardError) {
  const FailureCase& c = Failures[GetParam()];
  SensorDir dir;
  WriteFile(dir.Path + "/Vantrel.ini", "");
  WriteFile(dir.Path + "/" + c.Args[0], c.Profile);
  ProcessResult run = RunProcess(Sensor, c.Args, dir.Path);
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_EQ(run.Stdout, "");
  EXPECT_NE(run.Stderr.find(c.Stderr), std::string::npos) << run.Stderr;
  EXPECT_EQ(std::count(run.Stderr.begin(), run.Stderr.end(), '\n'), 1) << run.Stderr;
  struct stat info;
  EXPECT_EQ(stat(dir.TracePath().c_str(), &info) == 0, c.TraceCreated);
}

INSTANTIATE_TEST_SUITE_P(Table, UnhandledFailure, ::testing::Range<size_t>(0, std::size(Failures)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(Failures[row.param].Name);
                         });

TEST(UnhandledFailure, StandardOutputThatCannotBeWritten) {
  SensorDir dir;
  WriteFile(dir.Path + "/Vantrel.ini", "");
  ProcessResult run =
      RunProcess("/bin/sh", {"-c", "exec \"$0\" Missing.Prf >/dev/full", Sensor}, dir.Path);
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_NE(run.Stderr.find("standard output"), std::string::npos) << run.Stderr;
}

// More than one buffer of output pending when the write fails: still one report.
TEST(UnhandledFailure, StandardOutputThatFailsWithMuchPending) {
  const std::string address = "127.0.0.72";
  SensorDir dir;
  WriteFile(dir.Path + "/Vantrel.ini", "");
  WriteFile(dir.Path + "/Line1.Prf", S7Profile(address));
  ScopedSimulatedPlc plc(address, {"10=1234"});
  ProcessResult run = RunProcess(
      "/bin/sh", {"-c", "exec \"$0\" Line1.Prf Strt=0,No=100 >/dev/full", Sensor}, dir.Path);
  EXPECT_EQ(run.ExitStatus, 1);
  EXPECT_NE(run.Stderr.find("standard output"), std::string::npos) << run.Stderr;
  EXPECT_EQ(std::count(run.Stderr.begin(), run.Stderr.end(), '\n'), 1) << run.Stderr;
}

}  // namespace
