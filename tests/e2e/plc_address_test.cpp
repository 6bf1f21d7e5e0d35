// An address as some operator panels show it, with leading zeros, against
// two simulated PLCs: the one it names and the one its parts would name if
// read as octal. Run against the Linux and, under Wine, the Windows build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "support/sensor.h"

namespace {

const char* const NamedPlc = "127.0.5.10";
const char* const OctalPlc = "127.0.5.8";  // "010" read as octal

struct AddressCase {
  const char* Name;
  std::string ProfileText;  // after "IP-Addr....: "
  std::string HandedOver;   // what the trace's connected line shows
  std::string Value;        // the counter of the PLC reached
};

const AddressCase Addresses[] = {
    // The fixture is sound: the other PLC listens and answers.
    {"OctalReadingWouldReachAnotherPlc", "127.0.5.8", "127.0.5.8", "808"},
    {"LeadingZero", "127.0.5.010", "127.0.5.10", "1010"},
    // Sixteen characters, and still an address.
    {"ZeroPaddedParts", "127.000.005.0010", "127.0.5.10", "1010"},
    {"BlanksBefore", "  127.0.5.010", "  127.0.5.10", "1010"},
};

TEST(PlcAddress, LeadingZerosReachThePlcTheyName) {
  ScopedSimulatedPlc named(NamedPlc, {"10=1010"});
  ScopedSimulatedPlc octal(OctalPlc, {"10=808"});

  for (const AddressCase& c : Addresses) {
    SCOPED_TRACE(c.Name);
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/Vantrel.ini", "Output=ConText\r\n");
    WriteFile(dir + "/Profiler.Prf", "IP-Addr....: " + c.ProfileText +
                                         "\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n"
                                         "SPS-Type...: S7 - 300\r\nSPS-Profile: Press three\r\n"
                                         "Description: Press 3\r\n* Z10: Parts good;pcs\r\n");

    ProcessResult run = RunSensorProcess({"Profiler.Prf", "Strt=10,No=1"}, dir);

    EXPECT_EQ(run.Stdout, Lines({"ConText.Z10__Parts_good " + c.Value + ", <Z10: Parts good (pcs)>",
                                 "# (SPS) Press 3: Counter-Values,Strt=10,No=1", ""}));
    EXPECT_EQ(run.ExitStatus, 0) << run.Stderr;
    EXPECT_EQ(run.Stderr, "");
    const std::string dump = c.Value == "808" ? "03 28" : "03 F2";
    std::vector<std::string> trace = {"VRK Vantrel Ver 3.2 / 18.01.22",
                                      "VRK Params: Press three Strt=10,No=1",
                                      "VRK IP=" + c.ProfileText + ",SPS=S7-300",
                                      "SPS Starting Connection...",
                                      "SPS Connection-Type: PG",
                                      "SPS Unit Connection: OK",
                                      "SPS Connected: " + c.HandedOver + " Rack=0, Slot=2",
                                      "PDU Requested = 480",
                                      "PDU Negotiated = 480",
                                      "PDU Date/Time: <clock>",
                                      "SET Z Start=10, Items=1, Size=2",
                                      "SPS Z-Read: OK",
                                      "DMP " + dump + "  .. .. .. .. .. .. .. .. .. .. .. ..",
                                      "SPS Ending Connection..."};
    for (std::string& line : trace) line = "hh:mm:ss " + line;
    EXPECT_EQ(UntimedTrace(ReadFile(dir + "/Profiler.Trc")), Lines(trace));
  }
}

}  // namespace
