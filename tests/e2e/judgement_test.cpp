// The sensor judges what it reads: the CPU's state a profile asks for and
// the limits of each line, in the way of each host's form; malformed limits
// stop the run before it connects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plcsim_faults.h"
#include "support/expected_output.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "support/sensor.h"

namespace {

// One value of an S7-1214C, and the state it must be in.
const char* const Press4 =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 1\r\n"
    "Description: Press 4\r\n"
    "CPU-State..: RUN\r\n"
    "* DB5.DBW4: Parts good;pcs;Int\r\n";

const std::vector<std::string> Press4Memory = {"--cpu", "s7-1200", "--db",
                                               "5:6",   "--set",   "DB5.DBW4=12"};

// How the CPU answers the status list of its state, and what the run makes
// of it.
struct CpuAnswer {
  const char* Name;
  std::vector<std::string> PlcOptions;
  const char* Number;  // the channel's value; empty where the read failed
  const char* Alarm;   // what the host is told first; empty in RUN
  const char* Error;   // the read's failure, where it failed
};

const char* const Refused = "CPU-State-Read: SPS CPU : Item not available";
const char* const Malformed = "CPU-State-Read: SPS ISO : Bad PDU format";

const CpuAnswer CpuAnswers[] = {
    {"Run", {}, "8", "", ""},
    {"Stop",
     {plcsim::kRunState, "stop"},
     "4",
     "CPU in STOP: the values stand where they stopped",
     ""},
    {"Unknown", {plcsim::kRunState, "unknown"}, "0", "CPU in an unknown state (0), not in RUN", ""},
    {"ListRefused", {plcsim::kNoStateList}, "", "", Refused},
    // A list whose length says less than it holds, or more than came.
    {"ListEmpty", {plcsim::kHostileSzl, "empty"}, "", "", Malformed},
    {"ListBeyond", {plcsim::kHostileSzl, "beyond"}, "", "", Malformed},
};

const char* const Forms[] = {"Xml", "Statistic", "ConText", "Plugin"};

std::string StateOutput(const std::string& form, const CpuAnswer& answer) {
  const std::string number = answer.Number;
  const std::string alarm = answer.Alarm;
  const std::string failed = answer.Error;
  const std::string summary = "(SPS) Press 4: 1 Value";
  if (form == "Xml") {
    if (number.empty()) {
      return Lines(
          {"", "<Prtg>", "<Error>1</Error>", "<Text>" + failed + "</Text>", "", "", "</Prtg>", ""});
    }
    std::vector<std::string> lines = {"",
                                      "<Prtg>",
                                      "",
                                      "<Result><Channel>DB5.DBW4: Parts good</Channel>",
                                      "<Unit>Custom</Unit>",
                                      "<CustomUnit>pcs</CustomUnit>",
                                      "<Value>12</Value></Result>",
                                      "",
                                      "<Result><Channel>CPU state</Channel>",
                                      "<Unit>Custom</Unit>",
                                      "<ValueLookup>vantrel.cpustate</ValueLookup>"};
    if (!alarm.empty()) lines.push_back("<Warning>1</Warning>");
    lines.push_back("<Value>" + number + "</Value></Result>");
    lines.insert(lines.end(),
                 {"", "<Text>" + (alarm.empty() ? "" : alarm + "; ") + summary + "</Text>", "",
                  "</Prtg>", ""});
    return Lines(lines);
  }
  if (form == "Plugin") {
    if (number.empty()) return Lines({"S7 COUNTERS CRITICAL - " + failed}, "\n");
    return Lines({"S7 COUNTERS " + std::string(alarm.empty() ? "OK" : "CRITICAL") + " - " +
                      (alarm.empty() ? "" : alarm + "; ") + summary +
                      " | 'DB5.DBW4 Parts good'=12;;;; 'CPU state'=" + number + ";;;;",
                  "DB5.DBW4: Parts good = 12 pcs", "CPU state = " + number},
                 "\n");
  }
  // Statistic and ConText carry no status: the state is a number like any.
  if (number.empty()) return Lines({"# Error: " + failed, ""});
  if (form == "Statistic") {
    return Lines({"Message.DB5.DBW4__Parts_good: DB5.DBW4: Parts good (pcs)",
                  "Statistic.DB5.DBW4__Parts_good: 12", "", "Message.CPU_state: CPU state (#)",
                  "Statistic.CPU_state: " + number, "", "# " + summary, ""});
  }
  return Lines({"ConText.DB5.DBW4__Parts_good 12, <DB5.DBW4: Parts good (pcs)>",
                "ConText.CPU_state " + number + ", <CPU state (#)>", "# " + summary, ""});
}

int StateExitStatus(const std::string& form, const CpuAnswer& answer) {
  if (form != "Plugin") return 0;
  return answer.Alarm[0] != '\0' || answer.Number[0] == '\0' ? 2 : 0;
}

// A run of Press 4 against a CPU giving this answer, as the host reads it.
void ExpectStateRun(const std::string& address, const std::string& form, const CpuAnswer& answer) {
  ProcessResult result = RunAgainstSimulatedPlc(
      address, "Output=" + form, Press4, With(Press4Memory, answer.PlcOptions), {"Line1.Prf"});
  EXPECT_EQ(result.Stdout, StateOutput(form, answer));
  EXPECT_EQ(result.ExitStatus, StateExitStatus(form, answer)) << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
  ExpectWellFormedIfXml(result.Stdout);
}

class CpuState : public ::testing::TestWithParam<size_t> {};

TEST_P(CpuState, IsReportedInEveryForm) {
  ExpectStateRun("127.0.40." + std::to_string(10 + GetParam()),
                 Forms[GetParam() % std::size(Forms)], CpuAnswers[GetParam() / std::size(Forms)]);
}

INSTANTIATE_TEST_SUITE_P(Table, CpuState,
                         ::testing::Range<size_t>(0, std::size(CpuAnswers) * std::size(Forms)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(CpuAnswers[row.param / std::size(Forms)].Name) +
                                  Forms[row.param % std::size(Forms)];
                         });

// The CPU's other modes, named as Siemens names them, and replies that are
// no state list, however they carry the byte of a CPU in RUN: in the forms
// that carry a status.
const CpuAnswer MoreCpuAnswers[] = {
    {"Startup", {plcsim::kRunState, "startup"}, "5", "CPU in STARTUP, not in RUN", ""},
    {"Hold", {plcsim::kRunState, "hold"}, "10", "CPU in HOLD, not in RUN", ""},
    {"Defect", {plcsim::kRunState, "defect"}, "13", "CPU in DEFECT, not in RUN", ""},
    // Each kind of STOP is STOP; a previous mode in the high digit changes
    // nothing.
    {"MemoryReset",
     {plcsim::kRunState, "52"},
     "4",
     "CPU in STOP (memory reset): the values stand where they stopped",
     ""},
    {"RunRedundant", {plcsim::kRunState, "09"}, "8", "", ""},
    {"OtherList0011", {plcsim::kStateList, "id:0011"}, "", "", Malformed},
    {"OtherList0124", {plcsim::kStateList, "id:0124"}, "", "", Malformed},
    {"OtherIndex", {plcsim::kStateList, "index:0001"}, "", "", Malformed},
    {"NoRecord", {plcsim::kStateList, "records:0"}, "", "", Malformed},
    {"RecordOfNoLength", {plcsim::kStateList, "record-length:0"}, "", "", Malformed},
    {"ShortRecord", {plcsim::kStateList, "cut:4"}, "", "", Malformed},
    {"ListTooShort", {plcsim::kHostileSzl, "short"}, "", "", Malformed},
};

const char* const StatusForms[] = {"Xml", "Plugin"};

class CpuMode : public ::testing::TestWithParam<size_t> {};

TEST_P(CpuMode, IsNamedOrItsListRefused) {
  ExpectStateRun("127.0.40." + std::to_string(150 + GetParam()),
                 StatusForms[GetParam() % std::size(StatusForms)],
                 MoreCpuAnswers[GetParam() / std::size(StatusForms)]);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CpuMode, ::testing::Range<size_t>(0, std::size(MoreCpuAnswers) * std::size(StatusForms)),
    [](const ::testing::TestParamInfo<size_t>& row) {
      return std::string(MoreCpuAnswers[row.param / std::size(StatusForms)].Name) +
             StatusForms[row.param % std::size(StatusForms)];
    });

// Every range form at, below and above its bounds: integers, Reals, Bools,
// "@" ranges, one line each, read in one run.
const char* const Ranges =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 1\r\n"
    "Description: Limits\r\n"
    "* DB2.DBW0: At;;Int warn=10\r\n"
    "* DB2.DBW2: Above;;Int warn=10\r\n"
    "* DB2.DBW4: Below;;Int warn=10\r\n"
    "* DB2.DBD6: Oven at;C;Real warn=~:190 crit=~:200\r\n"
    "* DB2.DBD10: Oven above;C;Real warn=~:190 crit=~:200\r\n"
    "* DB2.DBD14: Low;C;Real crit=-5.5:\r\n"
    "* DB2.DBX18.0: Motor on;;Bool crit=1:1\r\n"
    "* DB2.DBX18.1: Door open;;Bool warn=@1:1\r\n"
    "* DB2.DBW20: Inside;;Int crit=@10:20\r\n"
    "* DB2.DBW22: Outside;;Int crit=@10:20\r\n"
    "* DB2.DBW24: Between;;Int warn=10:20\r\n";

const std::vector<std::string> RangesMemory = {
    "--cpu", "s7-1200",         "--db",  "2:26",           "--set", "DB2.DBW0=10",
    "--set", "DB2.DBW2=11",     "--set", "DB2.DBW4=-1",    "--set", "DB2.DBD6=200.0",
    "--set", "DB2.DBD10=200.5", "--set", "DB2.DBD14=-5.5", "--set", "DB2.DBB18=0x02",
    "--set", "DB2.DBW20=10",    "--set", "DB2.DBW22=21",   "--set", "DB2.DBW24=15"};

// The counters of an S7-300: Int and Bcd, each with limits.
const char* const Press3 =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: 2\r\n"
    "Description: Press 3\r\n"
    "* Z10: Parts good;pcs;Int warn=100: crit=10:\r\n"
    "* Z11: Rejects;pcs;Bcd warn=~:5\r\n";

// Limits a value line cannot have: the run stops before it connects.
std::string ValueLine(const std::string& line) {
  return "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\n" + line + "\r\n";
}

// Limits behind a name as long as a real one: read whole, not cut.
const char* const LongOvenName =
    "Oven temperature of zone 3, upper heating element on the north side, press line 2";

// Bounds written with a sign, leading zeros, a point without digits.
const char* const UnusualLimits =
    "* DB5.DBW4: Level;mm;Int warn=+007 crit=-0:0010.\r\n"
    "* DB5.DBD8: Flow;l/s;Real crit=.5:";
const std::vector<std::string> UnusualLimitsMemory = {"--cpu",      "s7-1200", "--set",
                                                      "DB5.DBW4=8", "--set",   "DB5.DBD8=0.25"};

// 45 words of a data block, each 0 and below its warn= range.
constexpr int ManyAlarmCount = 45;

std::string ManyAlarmName(int i) {
  return "Temperature sensor " + std::to_string(i) + " of the north press line";
}

std::string ManyAlarms() {
  std::string lines;
  for (int i = 0; i < ManyAlarmCount; ++i) {
    lines += std::string(i == 0 ? "" : "\r\n") + "* DB2.DBW" + std::to_string(2 * i) + ": " +
             ManyAlarmName(i) + ";;Int warn=1:";
  }
  return "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\n" + lines + "\r\n";
}

// Every channel with its warning, then a <Text> of the first 27 alarms
// and the count of the other 18: 1,936 characters, where all 45 take 3,197.
std::string ManyAlarmsXml() {
  std::vector<std::string> lines = {"", "<Prtg>"};
  std::string text;
  for (int i = 0; i < ManyAlarmCount; ++i) {
    const std::string address = "DB2.DBW" + std::to_string(2 * i);
    lines.insert(lines.end(),
                 {"", "<Result><Channel>" + address + ": " + ManyAlarmName(i) + "</Channel>",
                  "<LimitMode>1</LimitMode>", "<LimitMinWarning>1</LimitMinWarning>",
                  "<Warning>1</Warning>", "<Value>0</Value></Result>"});
    if (i < 27) text += address + " " + ManyAlarmName(i) + " = 0 (warn 1:); ";
  }
  text += "... and 18 more; (SPS) : 45 Values";
  EXPECT_EQ(text.size(), 1936u);
  lines.insert(lines.end(), {"", "<Text>" + text + "</Text>", "", "</Prtg>", ""});
  return Lines(lines);
}

// n marker words of an S7-1200, MW0 on, named V1 to Vn, after the CPU's
// state where it is asked for.
std::string Markers(int n, bool cpuState) {
  std::string profile =
      "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\nDescription: M\r\n";
  if (cpuState) profile += "CPU-State..: RUN\r\n";
  for (int i = 0; i < n; ++i) {
    profile += "* MW" + std::to_string(2 * i) + ": V" + std::to_string(i + 1) + "\r\n";
  }
  return profile;
}

// The Statistic form of the first `shown` of n such markers, each 0, the
// CPU in RUN where asked, and the summary with what it names after it.
std::string MarkersStatistic(int n, int shown, bool cpuState, const std::string& after) {
  std::vector<std::string> lines;
  for (int i = 0; i < shown; ++i) {
    const std::string address = "MW" + std::to_string(2 * i);
    const std::string name = "V" + std::to_string(i + 1);
    lines.insert(lines.end(),
                 {"Message." + address + "__" + name + ": " + address + ": " + name + " (#)",
                  "Statistic." + address + "__" + name + ": 0", ""});
  }
  if (cpuState) {
    lines.insert(lines.end(), {"Message.CPU_state: CPU state (#)", "Statistic.CPU_state: 8", ""});
  }
  lines.insert(lines.end(), {"# (SPS) M: " + std::to_string(n) + " Values" + after, ""});
  return Lines(lines);
}

struct JudgedCase {
  const char* Name;
  const char* Installation;
  std::string Profile;
  std::vector<std::string> Args;
  std::vector<std::string> PlcOptions;
  std::string Stdout;
  int ExitStatus;
};

const JudgedCase JudgedCases[] = {
    {"RangesPlugin",
     "Output=Plugin",
     Ranges,
     {"Line1.Prf"},
     RangesMemory,
     Lines({"S7 COUNTERS CRITICAL - DB2.DBW2 Above = 11 (warn 10); DB2.DBW4 Below = -1 (warn 10); "
            "DB2.DBD6 Oven at = 200 C (warn ~:190); DB2.DBD10 Oven above = 200.5 C (crit ~:200); "
            "DB2.DBX18.0 Motor on = 0 (crit 1:1); DB2.DBX18.1 Door open = 1 (warn @1:1); "
            "DB2.DBW20 Inside = 10 (crit @10:20); (SPS) Limits: 11 Values | 'DB2.DBW0 At'=10;10;;; "
            "'DB2.DBW2 Above'=11;10;;; 'DB2.DBW4 Below'=-1;10;;; "
            "'DB2.DBD6 Oven at'=200;~:190;~:200;; 'DB2.DBD10 Oven above'=200.5;~:190;~:200;; "
            "'DB2.DBD14 Low'=-5.5;;-5.5:;; 'DB2.DBX18.0 Motor on'=0;;1:1;; "
            "'DB2.DBX18.1 Door open'=1;@1:1;;; 'DB2.DBW20 Inside'=10;;@10:20;; "
            "'DB2.DBW22 Outside'=21;;@10:20;; 'DB2.DBW24 Between'=15;10:20;;;",
            "DB2.DBW0: At = 10", "DB2.DBW2: Above = 11", "DB2.DBW4: Below = -1",
            "DB2.DBD6: Oven at = 200 C", "DB2.DBD10: Oven above = 200.5 C",
            "DB2.DBD14: Low = -5.5 C", "DB2.DBX18.0: Motor on = 0", "DB2.DBX18.1: Door open = 1",
            "DB2.DBW20: Inside = 10", "DB2.DBW22: Outside = 21", "DB2.DBW24: Between = 15"},
           "\n"),
     2},
    // A warning alone is WARNING; every line within is OK, ranges kept.
    {"WarningAlone",
     "Output=Plugin",
     ValueLine("* DB5.DBD8: Oven;C;Real warn=~:190 crit=~:200"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200", "--set", "DB5.DBD8=195.5"},
     Lines({"S7 COUNTERS WARNING - DB5.DBD8 Oven = 195.5 C (warn ~:190); (SPS) : 1 Value | "
            "'DB5.DBD8 Oven'=195.5;~:190;~:200;;",
            "DB5.DBD8: Oven = 195.5 C"},
           "\n"),
     1},
    // A name of any length keeps the limits behind it.
    {"LongNameKeepsItsLimits",
     "Output=Plugin",
     ValueLine("* DB5.DBD8: " + std::string(LongOvenName) + ";C;Real warn=~:190 crit=~:200"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200", "--set", "DB5.DBD8=205.0"},
     Lines({"S7 COUNTERS CRITICAL - DB5.DBD8 " + std::string(LongOvenName) +
                " = 205 C (crit ~:200); (SPS) : 1 Value | 'DB5.DBD8 " + LongOvenName +
                "'=205;~:190;~:200;;",
            "DB5.DBD8: " + std::string(LongOvenName) + " = 205 C"},
           "\n"),
     2},
    // Limits as written, "+007", "-0:0010." and ".5:", judge as written and
    // reach PRTG's limit fields and the performance data as plain numbers.
    {"LimitsAsPlainNumbersXml",
     "",
     ValueLine(UnusualLimits),
     {"Line1.Prf"},
     UnusualLimitsMemory,
     Lines({"",
            "<Prtg>",
            "",
            "<Result><Channel>DB5.DBW4: Level</Channel>",
            "<Unit>Custom</Unit>",
            "<CustomUnit>mm</CustomUnit>",
            "<LimitMode>1</LimitMode>",
            "<LimitMinWarning>0</LimitMinWarning>",
            "<LimitMaxWarning>7</LimitMaxWarning>",
            "<LimitMinError>0</LimitMinError>",
            "<LimitMaxError>10</LimitMaxError>",
            "<Warning>1</Warning>",
            "<Value>8</Value></Result>",
            "",
            "<Result><Channel>DB5.DBD8: Flow</Channel>",
            "<Unit>Custom</Unit>",
            "<CustomUnit>l/s</CustomUnit>",
            "<Float>1</Float>",
            "<LimitMode>1</LimitMode>",
            "<LimitMinError>0.5</LimitMinError>",
            "<Warning>1</Warning>",
            "<Value>0.25</Value></Result>",
            "",
            "<Text>DB5.DBW4 Level = 8 mm (warn +007); DB5.DBD8 Flow = 0.25 l/s (crit .5:); (SPS) : "
            "2 Values</Text>",
            "",
            "</Prtg>",
            ""}),
     0},
    {"LimitsAsPlainNumbersPlugin",
     "Output=Plugin",
     ValueLine(UnusualLimits),
     {"Line1.Prf"},
     UnusualLimitsMemory,
     Lines({"S7 COUNTERS CRITICAL - DB5.DBW4 Level = 8 mm (warn +007); DB5.DBD8 Flow = 0.25 l/s "
            "(crit .5:); (SPS) : 2 Values | 'DB5.DBW4 Level'=8;7;0:10;; "
            "'DB5.DBD8 Flow'=0.25;;0.5:;;",
            "DB5.DBW4: Level = 8 mm", "DB5.DBD8: Flow = 0.25 l/s"},
           "\n"),
     2},
    // The smallest LReal, 4.9e-324, is 0 to 20 places: the value hosts get
    // and the one judged.
    {"TinyLRealIsZero",
     "",
     ValueLine("* DB5.DBD8: Energy;kWh;LReal crit=~:0"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200", "--set", "DB5.DBD8=0", "--set", "DB5.DBD12=1"},
     Lines({"", "<Prtg>", "", "<Result><Channel>DB5.DBD8: Energy</Channel>", "<Unit>Custom</Unit>",
            "<CustomUnit>kWh</CustomUnit>", "<Float>1</Float>", "<LimitMode>1</LimitMode>",
            "<LimitMaxError>0</LimitMaxError>", "<Value>0</Value></Result>", "",
            "<Text>(SPS) : 1 Value</Text>", "", "</Prtg>", ""}),
     0},
    // 45 alarms are more than PRTG's 2,000 characters: the first ones, and
    // how many more.
    {"AlarmsBeyondPrtgsText",
     "",
     ManyAlarms(),
     {"Line1.Prf"},
     {"--cpu", "s7-1200", "--db", "2:90"},
     ManyAlarmsXml(),
     0},
    {"AllWithin",
     "Output=Plugin",
     ValueLine("* DB5.DBD8: Oven;C;Real warn=~:190 crit=~:200"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200", "--set", "DB5.DBD8=150.0"},
     Lines({"S7 COUNTERS OK - (SPS) : 1 Value | 'DB5.DBD8 Oven'=150;~:190;~:200;;",
            "DB5.DBD8: Oven = 150 C"},
           "\n"),
     0},
    // PRTG gets the limits it can hold, and the sensor's own warning.
    {"RangesXml",
     "",
     ValueLine("* DB5.DBD8: Oven;C;Real warn=~:190 crit=~:200\r\n"
               "* DB5.DBX0.3: Motor on;;Bool crit=1:1\r\n"
               "* DB5.DBW4: Level;mm;Int warn=10 crit=@20:30\r\n"
               "* DB5.DBW6: Parts;;Int warn=100:"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200", "--set", "DB5.DBD8=195.5", "--set", "DB5.DBB0=0x08", "--set",
      "DB5.DBW4=25", "--set", "DB5.DBW6=100"},
     Lines({"",
            "<Prtg>",
            "",
            "<Result><Channel>DB5.DBD8: Oven</Channel>",
            "<Unit>Custom</Unit>",
            "<CustomUnit>C</CustomUnit>",
            "<Float>1</Float>",
            "<LimitMode>1</LimitMode>",
            "<LimitMaxWarning>190</LimitMaxWarning>",
            "<LimitMaxError>200</LimitMaxError>",
            "<Warning>1</Warning>",
            "<Value>195.5</Value></Result>",
            "",
            "<Result><Channel>DB5.DBX0.3: Motor on</Channel>",
            "<LimitMode>1</LimitMode>",
            "<LimitMinError>1</LimitMinError>",
            "<LimitMaxError>1</LimitMaxError>",
            "<Value>1</Value></Result>",
            "",
            "<Result><Channel>DB5.DBW4: Level</Channel>",
            "<Unit>Custom</Unit>",
            "<CustomUnit>mm</CustomUnit>",
            "<LimitMode>1</LimitMode>",
            "<LimitMinWarning>0</LimitMinWarning>",
            "<LimitMaxWarning>10</LimitMaxWarning>",
            "<Warning>1</Warning>",
            "<Value>25</Value></Result>",
            "",
            "<Result><Channel>DB5.DBW6: Parts</Channel>",
            "<LimitMode>1</LimitMode>",
            "<LimitMinWarning>100</LimitMinWarning>",
            "<Value>100</Value></Result>",
            "",
            "<Text>DB5.DBD8 Oven = 195.5 C (warn ~:190); DB5.DBW4 Level = 25 mm (crit @20:30); "
            "(SPS) : 4 Values</Text>",
            "",
            "</Prtg>",
            ""}),
     0},
    // The other forms carry no status: the values as ever.
    {"RangesConText",
     "Output=ConText",
     ValueLine("* DB5.DBD8: Oven;C;Real warn=~:190 crit=~:200"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200", "--set", "DB5.DBD8=205.0"},
     Lines({"ConText.DB5.DBD8__Oven 205, <DB5.DBD8: Oven (C)>", "# (SPS) : 1 Value", ""}),
     0},
    {"RangesStatistic",
     "Output=Statistic",
     ValueLine("* DB5.DBD8: Oven;C;Real warn=~:190 crit=~:200"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200", "--set", "DB5.DBD8=205.0"},
     Lines({"Message.DB5.DBD8__Oven: DB5.DBD8: Oven (C)", "Statistic.DB5.DBD8__Oven: 205", "",
            "# (SPS) : 1 Value", ""}),
     0},
    // A Statistic host takes ten channels: the CPU's state keeps the last
    // place, and the summary names every line left out.
    {"StatisticKeepsTheCpuState",
     "Output=Statistic",
     Markers(10, true),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     MarkersStatistic(10, 9, true, "; 1 channel not shown (the Statistic form takes 10): MW18"),
     0},
    {"StatisticNamesWhatItLeavesOut",
     "Output=Statistic",
     Markers(12, false),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     MarkersStatistic(12, 10, false,
                      "; 2 channels not shown (the Statistic form takes 10): MW20 and MW22"),
     0},
    {"StatisticLeavesOutLinesForTheCpuState",
     "Output=Statistic",
     Markers(12, true),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     MarkersStatistic(12, 9, true,
                      "; 3 channels not shown (the Statistic form takes 10): MW18, MW20 and MW22"),
     0},
    {"StatisticHasRoomForAll",
     "Output=Statistic",
     Markers(9, true),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     MarkersStatistic(9, 9, true, ""),
     0},
    // The ConText form takes them all.
    {"ConTextTakesEveryChannel",
     "Output=ConText",
     Markers(11, true),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Lines({"ConText.MW0__V1 0, <MW0: V1 (#)>", "ConText.MW2__V2 0, <MW2: V2 (#)>",
            "ConText.MW4__V3 0, <MW4: V3 (#)>", "ConText.MW6__V4 0, <MW6: V4 (#)>",
            "ConText.MW8__V5 0, <MW8: V5 (#)>", "ConText.MW10__V6 0, <MW10: V6 (#)>",
            "ConText.MW12__V7 0, <MW12: V7 (#)>", "ConText.MW14__V8 0, <MW14: V8 (#)>",
            "ConText.MW16__V9 0, <MW16: V9 (#)>", "ConText.MW18__V10 0, <MW18: V10 (#)>",
            "ConText.MW20__V11 0, <MW20: V11 (#)>", "ConText.CPU_state 8, <CPU state (#)>",
            "# (SPS) M: 11 Values", ""}),
     0},
    // Counters keep their reading; their limits judge Int and Bcd alike.
    {"CountersBelowAndAbove",
     "Output=Plugin",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     {"10=50", "--bcd", "11=7"},
     Lines({"S7 COUNTERS WARNING - Z10 Parts good = 50 pcs (warn 100:); Z11 Rejects = 7 pcs "
            "(warn ~:5); (SPS) Press 3: Counter-Values,Strt=10,No=2 | "
            "'Z10 Parts good'=50;100:;10:;; 'Z11 Rejects'=7;~:5;;;",
            "Z10: Parts good = 50 pcs", "Z11: Rejects = 7 pcs"},
           "\n"),
     1},
    {"CountersAtTheirBounds",
     "Output=Plugin",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     {"10=100", "--bcd", "11=5"},
     Lines({"S7 COUNTERS OK - (SPS) Press 3: Counter-Values,Strt=10,No=2 | "
            "'Z10 Parts good'=100;100:;10:;; 'Z11 Rejects'=5;~:5;;;",
            "Z10: Parts good = 100 pcs", "Z11: Rejects = 5 pcs"},
           "\n"),
     0},
    {"CounterCritical",
     "Output=Plugin",
     Press3,
     {"Line1.Prf", "Strt=10,No=2"},
     {"10=9", "--bcd", "11=0"},
     Lines({"S7 COUNTERS CRITICAL - Z10 Parts good = 9 pcs (crit 10:); (SPS) Press 3: "
            "Counter-Values,Strt=10,No=2 | 'Z10 Parts good'=9;100:;10:;; 'Z11 Rejects'=0;~:5;;;",
            "Z10: Parts good = 9 pcs", "Z11: Rejects = 0 pcs"},
           "\n"),
     2},
    // A state asked that the CPU is not in, whichever it is.
    {"StopAskedRunFound",
     "Output=Plugin",
     Replaced(Press4, "CPU-State..: RUN", "CPU-State..: STOP"),
     {"Line1.Prf"},
     Press4Memory,
     Lines({"S7 COUNTERS CRITICAL - CPU in RUN, not in STOP; (SPS) Press 4: 1 Value | "
            "'DB5.DBW4 Parts good'=12;;;; 'CPU state'=8;;;;",
            "DB5.DBW4: Parts good = 12 pcs", "CPU state = 8"},
           "\n"),
     2},

    // Malformed limits and states, named before connecting.
    {"NoRange",
     "Output=Plugin",
     ValueLine("* DB5.DBD8: Oven;C;Real warn=abc"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Lines({"S7 COUNTERS UNKNOWN - Error 1009: Value line invalid, Line1.Prf line 4: warn=abc is "
            "no range (write 10, 10:, ~:10, 10:20 or @10:20)"},
           "\n"),
     3},
    {"StartAboveEnd",
     "",
     ValueLine("* DB5.DBD8: Oven;C;Real crit=5:1"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Lines({"<Prtg>", "", "<Error>1</Error>",
            "<Text>Error 1009: Value line invalid, Line1.Prf line 4: crit=5:1 is no range: its "
            "start 5 lies above its end 1</Text>",
            "", "</Prtg>"}),
     0},
    {"UnknownWordAfterTheType",
     "Output=ConText",
     ValueLine("* DB5.DBD8: Oven;C;Real max=200"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Lines({"Error 1009: Value line invalid, Line1.Prf line 4: max=200 is no limit: write "
            "warn=RANGE or crit=RANGE, RANGE as 10, 10:, ~:10, 10:20 or @10:20"}),
     0},
    {"LimitsWithoutTheType",
     "Output=ConText",
     ValueLine("* DB5.DBD8: Oven;C;warn=~:190"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Lines({"Error 1009: Value line invalid, Line1.Prf line 4: limits follow the type word: "
            "write the type DB5.DBD8 has in the PLC, then warn=~:190; the bytes are read as that "
            "type, and the same bytes are another number in each: DWord, DInt, UDInt, Real, "
            "Time or Bcd read its 4 bytes, LInt, ULInt or LReal 8 bytes from byte 8"}),
     0},
    // A line longer than the reader takes is refused, never cut.
    {"ValueLineTooLong",
     "Output=Plugin",
     ValueLine("* DB5.DBD8: " + std::string(4100, 'n') + ";C;Real crit=~:200"),
     {"Line1.Prf"},
     {"--cpu", "s7-1200"},
     Lines({"S7 COUNTERS UNKNOWN - Error 1009: Value line invalid, Line1.Prf line 4: the line is "
            "4130 bytes long, more than the 4096 a counter or value line may hold"},
           "\n"),
     3},
    {"CounterLineTooLong",
     "",
     Replaced(Press3, "* Z11: Rejects;pcs;Bcd warn=~:5",
              "* Z11: " + std::string(4100, 'r') + ";pcs;Bcd warn=~:5"),
     {"Line1.Prf", "Strt=10,No=2"},
     {},
     Lines({"<Prtg>", "", "<Error>1</Error>",
            "<Text>Error 1010: Counter line invalid, Line1.Prf line 6: the line is 4124 bytes "
            "long, more than the 4096 a counter or value line may hold</Text>",
            "", "</Prtg>"}),
     0},
    {"CounterLimitMalformed",
     "Output=Plugin",
     Replaced(Press3, "crit=10:", "crit=10:5"),
     {"Line1.Prf", "Strt=10,No=2"},
     {},
     Lines({"S7 COUNTERS UNKNOWN - Error 1010: Counter line invalid, Line1.Prf line 5: crit=10:5 "
            "is no range: its start 10 lies above its end 5"},
           "\n"),
     3},
    {"StateNotKnown",
     "Output=ConText",
     Replaced(Press4, "CPU-State..: RUN", "CPU-State..: run"),
     {"Line1.Prf"},
     Press4Memory,
     Lines({"Error 1007: Profile Parameters invalid..."}),
     0},
};

class Judged : public ::testing::TestWithParam<size_t> {};

TEST_P(Judged, WritesExactlyWhatTheHostReads) {
  const JudgedCase& c = JudgedCases[GetParam()];
  ProcessResult result = RunAgainstSimulatedPlc("127.0.41." + std::to_string(10 + GetParam()),
                                                c.Installation, c.Profile, c.PlcOptions, c.Args);

  EXPECT_EQ(result.Stdout, c.Stdout);
  EXPECT_EQ(result.ExitStatus, c.ExitStatus) << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
  ExpectWellFormedIfXml(result.Stdout);
}

INSTANTIATE_TEST_SUITE_P(Table, Judged, ::testing::Range<size_t>(0, std::size(JudgedCases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(JudgedCases[row.param].Name);
                         });

// The check says why a list that is no state list gives no state.
TEST(CpuStateCheck, ExplainsAListThatIsNoStateList) {
  ProcessResult check = RunAgainstSimulatedPlc("127.0.40.91", "Output=Plugin", Press4,
                                               With(Press4Memory, {plcsim::kStateList, "id:0124"}),
                                               {"--check", "Line1.Prf"});
  ExpectLinesInOrder(
      check.Stdout,
      {"CPU state: the read failed: ISO : Bad PDU format",
       "Hint: the answer to the list of the CPU's operating state (0424) is no such list (another "
       "list or index, no record, records of another length than its 20 bytes, or malformed), and "
       "the state is never read from it: a CP or gateway may answer for the CPU, or a device on "
       "the way changes the replies; leave out the CPU-State..: line for such a device",
       "Result: the sensor run reports no values."});
  EXPECT_EQ(check.ExitStatus, 3);
  EXPECT_EQ(check.Stderr, "");
}

// The trace records the state read, between the clock and the values: the
// mode's name and the channel's number.
TEST(CpuStateTrace, RecordsTheStateAfterTheClock) {
  const std::pair<const char*, const char*> modes[] = {{"stop", "STOP (4)"},
                                                       {"52", "STOP (memory reset) (4)"}};
  for (const auto& [mode, traced] : modes) {
    SCOPED_TRACE(mode);
    const std::string address = "127.0.40.90";
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/Vantrel.ini", "Output=ConText");
    WriteFile(dir + "/Profiler.Prf", Replaced(Press4, "{ip}", address));
    ScopedSimulatedPlc plc(address, With(Press4Memory, {plcsim::kRunState, mode}));
    ProcessResult result = RunSensorProcess({"Profiler.Prf"}, dir);
    plc.Stop();
    EXPECT_EQ(result.Stderr, "");
    const std::string trace = UntimedTrace(ReadFile(dir + "/Profiler.Trc"));
    const size_t clock = trace.find("hh:mm:ss PDU Date/Time: ");
    ASSERT_NE(clock, std::string::npos) << trace;
    const std::string after = trace.substr(trace.find("\r\n", clock) + 2);
    EXPECT_EQ(after.substr(0, after.find("hh:mm:ss SET Read")),
              Lines({"hh:mm:ss SPS CPU-State-Read: OK",
                     "hh:mm:ss SPS CPU-State: " + std::string(traced)}));
  }
}

}  // namespace
