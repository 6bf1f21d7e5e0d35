// The setup commands against a device that answers unlike a CPU: its identity
// lists, its read replies, bytes it leaves behind. A person points --check
// and --discover at unknown devices, so each must end, say what a sensor run
// then gives, and write no memory it should not (the sanitizer build reports
// that on standard error).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plcsim_faults.h"
#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "support/profiles.h"
#include "support/sensor.h"

namespace {

const std::vector<std::string> RunArgs = {"Line1.Prf", "Strt=10,No=2"};

// Generous: a command that waits for a silent device without end fails it,
// nothing else (--discover tries eight ways, each bounded by the client's
// receive timeout).
constexpr double MaxSeconds = 60;

const std::vector<std::string> CheckArgs = {"--check", "Line1.Prf", "Strt=10,No=2"};

// A sensor directory in the ConText form with Press3 at address.
std::string SensorDirectoryFor(const std::string& address) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=ConText\r\n");
  WriteFile(dir + "/Line1.Prf", Replaced(Press3, "{ip}", address));
  return dir;
}

// The simulator's options with the counters Press3 and --discover read.
std::vector<std::string> WithCounters(std::vector<std::string> options) {
  options.insert(options.end(), {"0=0x1111", "10=1234", "11=7"});
  return options;
}

// The check ends with what the run printed, byte for byte, and the verdict
// that output means; it exits accordingly and stays clean.
void ExpectCheckShowsTheRun(const ProcessResult& check, const ProcessResult& run, bool reports) {
  const std::string ending = "What the host receives (ConText form):\r\n" + run.Stdout +
                             (reports ? "Result: the sensor run reports its counters.\r\n"
                                      : "Result: the sensor run reports no counters.\r\n");
  ASSERT_GE(check.Stdout.size(), ending.size()) << check.Stdout;
  EXPECT_EQ(check.Stdout.substr(check.Stdout.size() - ending.size()), ending) << check.Stdout;
  EXPECT_EQ(check.ExitStatus, reports ? 0 : 3);
  EXPECT_EQ(check.Stderr, "");
  EXPECT_LT(check.Seconds, MaxSeconds);
}

struct HostileCase {
  const char* Name;
  std::vector<std::string> PlcOptions;
  // The library's text for the failed read; empty when the counters read.
  const char* ReadFailure;
  // What --discover says of the CPU's identity; empty to leave it unchecked.
  const char* Identity;
};

const char* const BadPdu = "ISO : Bad PDU format";
const char* const NoIdentity = "  CPU: no identity given (ISO : Bad PDU format)";

const HostileCase Cases[] = {
    {"IdentityListEmpty", {plcsim::kHostileSzl, "empty"}, "", NoIdentity},
    {"IdentityListBeyondTheReply", {plcsim::kHostileSzl, "beyond"}, "", NoIdentity},
    {"IdentityListWithoutEnd", {plcsim::kHostileSzl, "endless"}, "", NoIdentity},
    {"IdentityListTooShort", {plcsim::kHostileSzl, "short"}, "", NoIdentity},
    {"ReadItemLongerThanAsked", {plcsim::kItemOverlong, "256"}, BadPdu, ""},
    {"ReadItemCodeZero", {plcsim::kItemCode, "00"}, BadPdu, ""},
    {"SetupCommunicationReplyToARead", {plcsim::kSetupReplyToReads}, BadPdu, ""},
    {"StrayBytesAfterAGoodReply", {plcsim::kStrayBytes, "512"}, "", ""},
    {"StrayKilobyteAfterAGoodReply", {plcsim::kStrayBytes, "1024"}, "", ""},
    {"FragmentOverflowingTheBuffer",
     {plcsim::kOverflowingFragment},
     "ISO : The sum of fragments data exceded maximum packet size",
     ""},
    {"ReplyCutShort",
     {plcsim::kCutShortReply},
     "ISO : An error occurred during recv TCP : Connection timed out",
     ""},
};

class HostileSetup : public ::testing::TestWithParam<size_t> {};

TEST_P(HostileSetup, CommandsEndCleanAndAgreeWithTheRun) {
  const HostileCase& c = Cases[GetParam()];
  const std::string address = "127.0.11." + std::to_string(10 + GetParam());
  const std::string dir = SensorDirectoryFor(address);
  ScopedSimulatedPlc plc(address, WithCounters(c.PlcOptions));

  const bool reads = std::string(c.ReadFailure).empty();
  ProcessResult run = RunSensorProcess(RunArgs, dir, MaxSeconds + 30);
  EXPECT_EQ(run.Stdout, reads ? Lines({"ConText.Z10__Parts_good 1234, <Z10: Parts good (pcs)>",
                                       "ConText.Z11__Rejects 7, <Z11: Rejects (#)>",
                                       "# (SPS) Press 3: Counter-Values,Strt=10,No=2", ""})
                              : Lines({"# Error: Z-Read: SPS " + std::string(c.ReadFailure), ""}));
  EXPECT_EQ(run.Stderr, "");
  EXPECT_LT(run.Seconds, MaxSeconds);

  ExpectCheckShowsTheRun(RunSensorProcess(CheckArgs, dir, MaxSeconds + 30), run, reads);

  ProcessResult discover = RunSensorProcess({"--discover", address}, dir, MaxSeconds + 30);
  const std::string counters =
      reads ? "  Counters: readable (Z0 holds 1111)\r\n"
            : "  Counters: not readable (" + std::string(c.ReadFailure) + ")\r\n";
  EXPECT_NE(discover.Stdout.find(counters), std::string::npos) << discover.Stdout;
  if (*c.Identity != '\0') {
    EXPECT_NE(discover.Stdout.find(std::string(c.Identity) + "\r\n"), std::string::npos)
        << discover.Stdout;
  }
  EXPECT_EQ(discover.Stderr, "");
  EXPECT_LT(discover.Seconds, MaxSeconds);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileSetup, ::testing::Range<size_t>(0, std::size(Cases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(Cases[row.param].Name);
                         });

// Every other fault the simulated PLC plays, with the outcome the run
// shows: whatever it is, the setup commands end, stay clean and say what the
// run says. Each command meets a simulator of its own, as a fault such as
// --refuse-first plays once per simulator.
struct FaultCase {
  const char* Name;
  std::vector<std::string> PlcOptions;
};

const FaultCase Faults[] = {
    {"FailedRead", {plcsim::kFailRead}},
    {"Refused", {plcsim::kRefuse}},
    {"RefusedOnce", {plcsim::kRefuseFirst}},
    {"SlowReads", {plcsim::kDelayMs, "300"}},
    {"DroppedOnClock", {plcsim::kDropOnClock}},
    {"PduTooSmallForACounter", {plcsim::kNegotiatePdu, "19"}},
    {"PduBelowTheReplyHeader", {plcsim::kNegotiatePdu, "10"}},
    {"EmptyReadItem", {plcsim::kShortReply, "1:0"}},
    {"Silent", {plcsim::kSilent}},
    {"SilentAfterConnect", {plcsim::kSilentAfterConnect}},
    {"Garbage", {plcsim::kGarbage}},
    {"GarbageAfterConnect", {plcsim::kGarbageAfterConnect}},
    {"ClosedAfterIso", {plcsim::kCloseAfterIso}},
    {"LengthClaimedButNeverSent", {plcsim::kWrongLength, "1"}},
    {"ItemOverclaimed", {plcsim::kItemOverclaim}},
    {"Fragmented", {plcsim::kFragments, "5"}},
    {"DuplicatedReply", {plcsim::kDuplicateReply}},
    {"ClockOverrunningTheBuffer", {plcsim::kClockFragments, "2000,100,37"}},
    {"DroppedOnRead", {plcsim::kDropOnRead}},
    {"NoCounterArea", {plcsim::kNoCounterArea}},
    {"PutGetOff", {plcsim::kPutGetOff}},
};

class SetupAgainstFault : public ::testing::TestWithParam<size_t> {};

TEST_P(SetupAgainstFault, CommandsEndCleanAndShowTheRunsOutcome) {
  const FaultCase& c = Faults[GetParam()];
  const std::string address = "127.0.13." + std::to_string(10 + GetParam());
  const std::string dir = SensorDirectoryFor(address);
  const std::vector<std::string> options = WithCounters(c.PlcOptions);

  ProcessResult run = [&] {
    ScopedSimulatedPlc plc(address, options);
    return RunSensorProcess(RunArgs, dir, MaxSeconds + 30);
  }();
  EXPECT_EQ(run.Stderr, "");
  EXPECT_LT(run.Seconds, MaxSeconds);
  const bool failed = run.Stdout.rfind("# Error: ", 0) == 0;

  ProcessResult check = [&] {
    ScopedSimulatedPlc plc(address, options);
    return RunSensorProcess(CheckArgs, dir, MaxSeconds + 30);
  }();
  ExpectCheckShowsTheRun(check, run, !failed);

  ProcessResult discover = [&] {
    ScopedSimulatedPlc plc(address, options);
    return RunSensorProcess({"--discover", address}, dir, MaxSeconds + 30);
  }();
  EXPECT_TRUE(discover.ExitStatus == 0 || discover.ExitStatus == 1) << discover.ExitStatus << "\n"
                                                                    << discover.Stdout;
  EXPECT_EQ(discover.Stderr, "");
  EXPECT_LT(discover.Seconds, MaxSeconds);
}

INSTANTIATE_TEST_SUITE_P(Table, SetupAgainstFault, ::testing::Range<size_t>(0, std::size(Faults)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(Faults[row.param].Name);
                         });

}  // namespace
