// Broken PLCs, odd profiles and odd parameters: each row runs the real sensor
// against a simulated PLC playing one fault and checks what the host reads,
// the exit status and that the run ends in time instead of hanging.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "plcsim_faults.h"
#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "support/profiles.h"
#include "support/sensor.h"

namespace {

std::string Press3With(const std::string& rack, const std::string& slot, const std::string& type) {
  return "IP-Addr....: {ip}\r\nSPS-Rack...: " + rack + "\r\nSPS-Slot...: " + slot +
         "\r\nSPS-Type...: " + type +
         "\r\nSPS-Local..: 10.00\r\nSPS-Remote.: 20.00\r\nDescription: Press 3\r\n"
         "* Z10: Parts good;pcs\r\n* Z11: Rejects\r\n";
}

const char* const Unnamed = "IP-Addr....: {ip}\nSPS-Rack...: 0\nSPS-Slot...: 2\nDescription: Big\n";

// Counter k of the big window holds k * 7, so a counter in the wrong place
// shows.
std::vector<std::string> BigWindowCounters(std::vector<std::string> faults) {
  for (int k = 100; k <= 226; ++k)
    faults.push_back(std::to_string(k) + "=" + std::to_string(k * 7));
  return faults;
}

const char* const UnnamedLogo =
    "IP-Addr....: {ip}\nSPS-Rack...: 0\nSPS-Slot...: 2\nSPS-Type...: LOGO!\n"
    "SPS-Local..: 10.00\nSPS-Remote.: 20.00\nDescription: Big\n";

// Counters start.. of a window in ConText, counter k holding k * 7 as
// BigWindowCounters serves it.
std::string WindowOutput(int start, int count) {
  std::string out;
  for (int k = start; k < start + count; ++k) {
    out += "ConText.Z" + std::to_string(k) + "__ " + std::to_string(k * 7) + ", <Z" +
           std::to_string(k) + ":  (#)>\r\n";
  }
  return out + "# (SPS) Big: Counter-Values,Strt=" + std::to_string(start) +
         ",No=" + std::to_string(count) + "\r\n\r\n";
}

// A reply in `fragments` ISO fragments, at a negotiated PDU of `pdu`: the
// window reads as the PLC holds it.
std::vector<std::string> Fragmented(const char* fragments, const char* pdu) {
  return BigWindowCounters({plcsim::kFragments, fragments, "--pdu", pdu});
}

const std::string Press3Xml =
    Lines({"", "<Prtg>", "", "<Result><Channel>Z10: Parts good</Channel>", "<Unit>Custom</Unit>",
           "<CustomUnit>pcs</CustomUnit>", "<Value>1234</Value></Result>", "",
           "<Result><Channel>Z11: Rejects</Channel>", "<Value>7</Value></Result>", "",
           "<Text>(SPS) Press 3: Counter-Values,Strt=10,No=2</Text>", "", "</Prtg>", ""});

std::string XmlError(const std::string& text) {
  return Lines(
      {"", "<Prtg>", "<Error>1</Error>", "<Text>" + text + "</Text>", "", "", "</Prtg>", ""});
}

std::string XmlFatal(const std::string& text) {
  return Lines({"<Prtg>", "", "<Error>1</Error>", "<Text>" + text + "</Text>", "", "</Prtg>"});
}

const std::string InvalidParams = "Z-Read: SPS CLI : invalid param(s) supplied";
const std::string OverPdu = "Z-Read: SPS CPU : total data exceeds the PDU size";
const std::string BadPdu = Lines({"# Error: Z-Read: SPS ISO : Bad PDU format", ""});
const std::string RecvTimeout =
    "SPS ISO : An error occurred during recv TCP : Connection timed out";

struct FaultCase {
  const char* Name;
  const char* Installation;
  std::string Profile;  // "{ip}" becomes the simulator's address
  std::vector<std::string> Args;
  bool PlcListens;
  std::vector<std::string> PlcOptions;
  std::string Stdout;  // "{dir}/" stands for the sensor directory and its separator
  double MinSeconds;
  double MaxSeconds;  // generous: only a hang or a lost pause should fail it
};

// A read reply laid out as the read's, with its reference, whose S7 header
// says it is no reply (`option` made `value`): a failed read, never the
// counters it carries.
FaultCase NoReplyHeader(const char* name, const char* option, const char* value) {
  FaultCase row{
      name, "Output=ConText", Press3, {"Line1.Prf", "Strt=10,No=2"}, true, {}, BadPdu, 0.9, 15};
  row.PlcOptions = {option, value, "10=1234", "11=7"};
  return row;
}

const FaultCase Cases[] = {
    // The link.
    {"NobodyListening",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     false,
     {},
     Lines({"# Error: Unit Connection: SPS TCP : Connection refused", ""}),
     2.9,
     15},
    {"SilentPlc",
     "Output=Statistic",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kSilent},
     Lines({"# Error: Unit Connection: SPS ISO : An error occurred during recv TCP : Connection "
            "timed out",
            ""}),
     7.5,
     25},
    {"GarbageAtConnect",
     "",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kGarbage},
     XmlError("Unit Connection: SPS ISO : Bad PDU format"),
     1.9,
     25},
    {"ClosedAfterIsoConnect",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kCloseAfterIso},
     Lines({"# Error: Unit Connection: SPS ISO : An error occurred during recv TCP : Connection "
            "timed out",
            ""}),
     7.5,
     25},
    {"SilentAfterConnect",
     "",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kSilentAfterConnect},
     Lines({"", "<Prtg>", "<Error>1</Error>", "<Text>Error 1008: SPS Date/Time failed...</Text>",
            "", "</Prtg>"}),
     2.5,
     20},
    {"CutAtClock",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kDropOnClock},
     Lines({"# Error: Error 1008: SPS Date/Time failed..."}),
     2.5,
     20},
    {"CutAtCounterRead",
     "",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kDropOnRead, "10=1234"},
     XmlError("Z-Read: " + RecvTimeout),
     3.5,
     20},
    {"SlowButHealthy",
     "",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kDelayMs, "2000", "10=1234", "11=7"},
     Press3Xml,
     2.9,
     20},

    // Replies the library cannot or does not judge.
    {"PduOf18HoldsNoCounter",
     "",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kNegotiatePdu, "18"},
     XmlError(OverPdu),
     0.9,
     15},
    {"PduOf19HoldsNoCounter",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=1"},
     true,
     {plcsim::kNegotiatePdu, "19"},
     Lines({"# Error: " + OverPdu, ""}),
     0.9,
     15},
    // A reply with fewer counters than asked is no reply to this read:
    // the counters it lacks must not show as zeros.
    {"ShortReplyIsAReadError",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kShortReply, "1:1", "10=1234", "11=7"},
     BadPdu,
     0.9,
     15},
    {"EmptyReplyIsAReadError",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kShortReply, "1:0", "10=1234", "11=7"},
     BadPdu,
     0.9,
     15},
    {"LaterSliceShortIsAReadError",
     "Output=ConText",
     Unnamed,
     {"Line1.Prf", "Strt=100,No=127"},
     true,
     BigWindowCounters({plcsim::kNegotiatePdu, "240", plcsim::kShortReply, "2:0"}),
     BadPdu,
     0.9,
     15},
    {"ReplyWithWrongLength",
     "",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kWrongLength, "1", "10=1234", "11=7"},
     XmlError("Z-Read: " + RecvTimeout),
     2.5,
     20},
    // A reply that claims more than it carries, or answers an earlier
    // request, is no reply to this read: a failed read, never counters.
    {"ReplyClaimingMoreThanItCarries",
     "",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kItemOverclaim, "10=1234", "11=7"},
     XmlError("Z-Read: SPS ISO : Bad PDU format"),
     0.9,
     15},
    // An item of another size than asked, an item code other than success
    // or another function's reply carrying the read's reference: a failed
    // read, never counters nor zeros.
    {"ReplyItemLongerThanAsked",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kItemOverlong, "256", "10=1234", "11=7"},
     BadPdu,
     0.9,
     15},
    {"ReplyItemCodeZero",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kItemCode, "00", "10=1234", "11=7"},
     BadPdu,
     0.9,
     15},
    {"SetupCommunicationReplyToARead",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kSetupReplyToReads, "10=1234", "11=7"},
     BadPdu,
     0.9,
     15},
    // Bytes left in the socket, the PLC then silent: the run still ends, as
    // its reply says.
    {"StrayBytesAfterAGoodReply",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kStrayBytes, "512", "10=1234", "11=7"},
     Lines({"ConText.Z10__Parts_good 1234, <Z10: Parts good (pcs)>",
            "ConText.Z11__Rejects 7, <Z11: Rejects (#)>",
            "# (SPS) Press 3: Counter-Values,Strt=10,No=2", ""}),
     0.9,
     15},
    {"StrayKilobyteAfterAGoodReply",
     "",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kStrayBytes, "1024", "10=1234", "11=7"},
     Press3Xml,
     0.9,
     15},
    {"FragmentOverflowingTheBuffer",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kOverflowingFragment, "10=1234", "11=7"},
     Lines(
         {"# Error: Z-Read: SPS ISO : The sum of fragments data exceded maximum packet size", ""}),
     0.9,
     15},
    {"LogoReplyCutShort",
     "Output=ConText",
     UnnamedLogo,
     {"Line1.Prf", "Strt=10,No=1"},
     true,
     {plcsim::kCutShortReply, "10=1234"},
     Lines({"# Error: Z-Read: " + RecvTimeout, ""}),
     2.5,
     20},
    {"ReplySentTwiceAnswersNoLaterRead",
     "Output=ConText",
     Unnamed,
     {"Line1.Prf", "Strt=100,No=127"},
     true,
     BigWindowCounters({"--pdu", "240", plcsim::kDuplicateReply}),
     Lines({"# Error: Z-Read: SPS ISO : Bad PDU format", ""}),
     0.9,
     15},

    // Replies in ISO fragments, as gateways and communication processors
    // send them, read every counter right.
    {"OneFragmentS7Pdu240",
     "Output=ConText",
     Unnamed,
     {"Line1.Prf", "Strt=100,No=127"},
     true,
     Fragmented("1", "240"),
     WindowOutput(100, 127),
     0.9,
     15},
    {"TwoFragmentsLogoPdu480",
     "Output=ConText",
     UnnamedLogo,
     {"Line1.Prf", "Strt=100,No=8"},
     true,
     Fragmented("2", "480"),
     WindowOutput(100, 8),
     0.9,
     15},
    {"ThreeFragmentsS7Pdu240",
     "Output=ConText",
     Unnamed,
     {"Line1.Prf", "Strt=100,No=127"},
     true,
     Fragmented("3", "240"),
     WindowOutput(100, 127),
     0.9,
     15},
    {"ThreeFragmentsLogoPdu480",
     "Output=ConText",
     UnnamedLogo,
     {"Line1.Prf", "Strt=100,No=127"},
     true,
     Fragmented("3", "480"),
     WindowOutput(100, 127),
     0.9,
     15},
    {"FourFragmentsS7Pdu480",
     "Output=ConText",
     Unnamed,
     {"Line1.Prf", "Strt=100,No=1"},
     true,
     Fragmented("4", "480"),
     WindowOutput(100, 1),
     0.9,
     15},
    {"FourFragmentsLogoPdu240",
     "Output=ConText",
     UnnamedLogo,
     {"Line1.Prf", "Strt=100,No=127"},
     true,
     Fragmented("4", "240"),
     WindowOutput(100, 127),
     0.9,
     15},
    {"FiveFragmentsLogoPdu240",
     "Output=ConText",
     UnnamedLogo,
     {"Line1.Prf", "Strt=100,No=1"},
     true,
     Fragmented("5", "240"),
     WindowOutput(100, 1),
     0.9,
     15},
    {"FiveFragmentsS7Pdu240",
     "Output=ConText",
     Unnamed,
     {"Line1.Prf", "Strt=100,No=8"},
     true,
     Fragmented("5", "240"),
     WindowOutput(100, 8),
     0.9,
     15},
    // The two clock replies whose fragments overran the library's buffer: a
    // clean report of the silent link that follows.
    {"ClockReplyOverrunOfThreeFragments",
     "",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kClockFragments, "2000,100,37", "10=1234", "11=7"},
     XmlError("Z-Read: " + RecvTimeout),
     2.5,
     20},
    {"ClockReplyOverrunOfSixtyOneFragments",
     "Output=Statistic",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kClockFragments, "1163,0*59,2933", "10=1234", "11=7"},
     Lines({"# Error: Z-Read: " + RecvTimeout, ""}),
     2.5,
     20},

    // Counter windows outside what the protocol or the arithmetic holds.
    {"CounterBeyond24Bits",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=16777226,No=1"},
     true,
     {"10=1234"},
     Lines({"# Error: " + InvalidParams, ""}),
     0.9,
     15},
    {"LastCounterBeyond24Bits",
     "",
     Press3,
     {"Line1.Prf", "Strt=16777215,No=2"},
     true,
     {},
     XmlError(InvalidParams),
     0.9,
     15},
    {"StartNearTheTopOfTheRange",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=2147483600,No=127"},
     true,
     {plcsim::kNegotiatePdu, "240"},
     Lines({"# Error: " + InvalidParams, ""}),
     0.9,
     15},
    {"MostNegativeCount",
     "Output=ConText",
     Press3,
     {"Line1.Prf", "Strt=10,No=-2147483648"},
     true,
     {},
     Lines({"# Error: " + InvalidParams, ""}),
     0.9,
     15},

    // Profiles.
    {"RackBeyondSeven",
     "",
     Press3With("8", "2", "S7 - 300"),
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {},
     XmlFatal("Error 1007: Profile Parameters invalid..."),
     0,
     10},
    {"SlotBeyondThirtyOne",
     "Output=Statistic",
     Press3With("0", "32", "S7 - 300"),
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {},
     Lines({"Error 1007: Profile Parameters invalid..."}),
     0,
     10},
    {"NegativeRack",
     "Output=ConText",
     Press3With("-1", "2", "S7 - 300"),
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {},
     Lines({"Error 1007: Profile Parameters invalid..."}),
     0,
     10},
    {"LogoIgnoresRackAndSlot",
     "",
     Press3With("8", "32", "LOGO!"),
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {"10=1234", "11=7"},
     Press3Xml,
     0.9,
     15},
    // Blanks around the address are no part of it.
    {"AddressPaddedWithBlanks",
     "",
     Replaced(Press3, "{ip}", "{ip}                "),
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {"10=1234", "11=7"},
     Press3Xml,
     0.9,
     15},
    {"ByteOrderMark",
     "",
     std::string("\xEF\xBB\xBF") + Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {"10=1234", "11=7"},
     Press3Xml,
     0.9,
     15},
    {"AnsiProfileInXml",
     "",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nDescription: Temp \xB0"
     "C \x80 \x01\r\n* Z10: Z\xE4hler;\xB0"
     "C\r\n* Z11: Z\xC3\xA4hler\r\n",
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {"10=1234", "11=7"},
     Lines({"", "<Prtg>", "", "<Result><Channel>Z10: Z&#228;hler</Channel>", "<Unit>Custom</Unit>",
            "<CustomUnit>&#176;C</CustomUnit>", "<Value>1234</Value></Result>", "",
            "<Result><Channel>Z11: Z&#228;hler</Channel>", "<Value>7</Value></Result>", "",
            "<Text>(SPS) Temp &#176;C &#8364; &#65533;: Counter-Values,Strt=10,No=2</Text>", "",
            "</Prtg>", ""}),
     0.9,
     15},
    {"AnsiProfileStaysBytesInConText",
     "Output=ConText",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nDescription: Temp \xB0"
     "C\r\n* Z10: Z\xE4hler\r\n",
     {"Line1.Prf", "Strt=10,No=1"},
     true,
     {"10=1234"},
     Lines({"ConText.Z10__Z\xE4hler 1234, <Z10: Z\xE4hler (#)>",
            "# (SPS) Temp \xB0"
            "C: Counter-Values,Strt=10,No=1",
            ""}),
     0.9,
     15},

    // The 99-byte cut of a key's value falls inside an "é": its first byte
    // alone is no letter. A counter line is read whole, "é" and unit too.
    {"CutSplitsNoCharacterInXml",
     "",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nDescription: " +
         std::string(98, 'd') + "\xC3\xA9\r\n* Z10: " + std::string(98, 'n') + "\xC3\xA9;pcs\r\n",
     {"Line1.Prf", "Strt=10,No=1"},
     true,
     {"10=1234"},
     Lines({"", "<Prtg>", "", "<Result><Channel>Z10: " + std::string(98, 'n') + "&#233;</Channel>",
            "<Unit>Custom</Unit>", "<CustomUnit>pcs</CustomUnit>", "<Value>1234</Value></Result>",
            "", "<Text>(SPS) " + std::string(98, 'd') + ": Counter-Values,Strt=10,No=1</Text>", "",
            "</Prtg>", ""}),
     0.9,
     15},
    // Parameters and paths.
    {"LineEndInParameter",
     "Output=Statistic",
     Press3,
     {"Line1.Prf", "Strt=10,No=1,x\nStatistic.Injected: 999"},
     true,
     {"10=1234"},
     Lines({"Message.Z10__Parts_good: Z10: Parts good (pcs)", "Statistic.Z10__Parts_good: 1234", "",
            "# (SPS) Press 3: Counter-Values,Strt=10,No=1,x Statistic.Injected:", ""}),
     0.9,
     15},
    {"LineEndInPath",
     "Output=ConText",
     Press3,
     {"Line\r\n2.Prf"},
     false,
     {},
     Lines({"Error 1006: Profile {dir}/Line  2.Prf missing..."}),
     0,
     10},
    {"LineEndInPathXml",
     "",
     Press3,
     {"Line\n<2>.Prf"},
     false,
     {},
     XmlFatal("Error 1006: Profile {dir}/Line &lt;2&gt;.Prf missing..."),
     0,
     10},
    {"LastOutputLineDecides",
     "Output=Json\r\nOutput=ConText\r\n",
     Press3,
     {"Line1.Prf", "Strt=10,No=1"},
     true,
     {"10=1234"},
     Lines({"ConText.Z10__Parts_good 1234, <Z10: Parts good (pcs)>",
            "# (SPS) Press 3: Counter-Values,Strt=10,No=1", ""}),
     0.9,
     15},

    // A job, an ack, user data, no type at all, another protocol.
    NoReplyHeader("ReadReplyOfPduType01", plcsim::kReplyPduType, "01"),
    NoReplyHeader("ReadReplyOfPduType02", plcsim::kReplyPduType, "02"),
    NoReplyHeader("ReadReplyOfPduType07", plcsim::kReplyPduType, "07"),
    NoReplyHeader("ReadReplyOfPduType00", plcsim::kReplyPduType, "00"),
    NoReplyHeader("ReadReplyOfProtocolId33", plcsim::kReplyProtocolId, "33"),
};

// Wine puts a parameter without a blank on the Windows command line
// unquoted, and there a line end outside quotes separates parameters: these
// rows would ask something else. windows_test.cpp covers line ends in whole
// command lines.
const std::set<std::string> LineEndsOutsideQuotes = {"LineEndInPath", "LineEndInPathXml"};

class FaultTable : public ::testing::TestWithParam<size_t> {};

TEST_P(FaultTable, EndsWithACleanReport) {
  const FaultCase& c = Cases[GetParam()];
  if (SensorRunsUnderWine() && LineEndsOutsideQuotes.count(c.Name) > 0) {
    GTEST_SKIP() << "a line end in an unquoted parameter separates parameters on Windows";
  }
  const std::string address = "127.0.12." + std::to_string(1 + GetParam());
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", c.Installation);
  WriteFile(dir + "/Line1.Prf", Replaced(c.Profile, "{ip}", address));

  // Held for the scope, so a run that hangs and is killed stops its PLC too.
  std::optional<ScopedSimulatedPlc> plc;
  if (c.PlcListens) plc.emplace(address, c.PlcOptions);
  ProcessResult result = RunSensorProcess(c.Args, dir, c.MaxSeconds + 30);
  plc.reset();

  EXPECT_EQ(result.Stdout, Replaced(c.Stdout, "{dir}/", HostPath(dir + "/")));
  EXPECT_EQ(result.ExitStatus, 0) << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
  EXPECT_GE(result.Seconds, c.MinSeconds);
  EXPECT_LT(result.Seconds, c.MaxSeconds);
  ExpectWellFormedIfXml(result.Stdout);
}

INSTANTIATE_TEST_SUITE_P(Table, FaultTable, ::testing::Range<size_t>(0, std::size(Cases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(Cases[row.param].Name);
                         });

}  // namespace
