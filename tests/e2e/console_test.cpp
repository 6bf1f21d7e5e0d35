// A person at a console asking the program for its usage or version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/sensor.h"

namespace {

// Lines ended by CR LF and nothing else.
bool AllLinesEndWithCrLf(const std::string& text) {
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    if (at == 0 || text[at - 1] != '\r') return false;
  }
  return !text.empty() && text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
}

TEST(Console, HelpAndVersionAnswerAtOnceAnywhere) {
  // No sensor directory here: the run would end in Error 1002.
  const std::string dir = MakeTempDir();
  for (const char* request : {"--help", "-h", "/?"}) {
    ProcessResult run = RunSensorProcess({request}, dir);
    EXPECT_EQ(run.ExitStatus, 0) << request;
    EXPECT_EQ(run.Stdout.rfind("Vantrel 3.2 (18.01.22): reads S7 counters and values ", 0), 0u)
        << request << run.Stdout;
    EXPECT_NE(run.Stdout.find("\r\nUsage: Vantrel PROFILE [Strt=N][,No=N]"), std::string::npos)
        << run.Stdout;
    // Value lines, and that an S7-1200/1500 takes no window.
    EXPECT_NE(run.Stdout.find(" * DB5.DBW4: Parts good;pcs;Int\r\n"), std::string::npos);
    EXPECT_NE(run.Stdout.find("without Strt= and No="), std::string::npos);
    // Limits and the CPU's state, and the state a limit gives a Plugin host.
    EXPECT_NE(run.Stdout.find(" * DB5.DBD8: Oven;C;Real warn=~:190 crit=~:200\r\n"),
              std::string::npos);
    EXPECT_NE(run.Stdout.find("\r\nCPU-State..: RUN in the profile"), std::string::npos);
    EXPECT_NE(run.Stdout.find("1 (WARNING)"), std::string::npos);
    EXPECT_NE(run.Stdout.find("\r\n  Vantrel --check PROFILE [PARAMETERS...]\r\n"),
              std::string::npos);
    EXPECT_NE(run.Stdout.find("\r\n  Vantrel --discover ADDRESS\r\n"), std::string::npos);
    EXPECT_TRUE(AllLinesEndWithCrLf(run.Stdout)) << request;
    // A console 80 characters wide shows each line on one row.
    size_t start = 0;
    for (size_t end = run.Stdout.find("\r\n"); end != std::string::npos;
         end = run.Stdout.find("\r\n", start)) {
      EXPECT_LE(end - start, 79u) << run.Stdout.substr(start, end - start);
      start = end + 2;
    }
    EXPECT_EQ(run.Stderr, "");
    // No closing pause: nothing was read from a PLC (Wine takes its own time
    // to start a program).
    EXPECT_LT(run.Seconds, SensorRunsUnderWine() ? 2.5 : 0.9) << request;
  }
  ProcessResult version = RunSensorProcess({"--version"}, dir);
  EXPECT_EQ(version.ExitStatus, 0);
  EXPECT_EQ(version.Stdout, "Vantrel 3.2 (18.01.22)\r\n");
}

TEST(Console, AnythingMoreIsAnOrdinaryRun) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=ConText");
  const std::vector<std::vector<std::string>> lines = {
      {"--help", "Strt=1"}, {"-H"}, {"--Version"}, {"Strt=1", "--help"}};
  for (const std::vector<std::string>& args : lines) {
    ProcessResult run = RunSensorProcess(args, dir);
    EXPECT_EQ(run.Stdout,
              "Error 1006: Profile " + HostPath(dir + "/") + args[0] + " missing...\r\n");
    EXPECT_EQ(run.ExitStatus, 0);
  }
}

}  // namespace
