// The setup commands a person runs by hand: --check (a sensor run explained
// step by step, the host's output at its end) and --discover (the way to a
// PLC whose rack, slot or TSAPs nobody knows), against the simulated PLC and
// its refusals. Durations and clocks vary from run to run; everything else
// is compared line for line, and the host's output byte for byte with what a
// sensor run with the same parameters writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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

const char* const Press3 =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: {slot}\r\n"
    "SPS-Type...: S7 - 300\r\n"
    "SPS-ConTyp.: P\r\n"
    "Description: Press 3\r\n"
    "* Z10: Parts good;pcs;Bcd\r\n"
    "* Z11: Rejects\r\n";

// An S7-1200's values, in a data block, the markers and the inputs.
const char* const Press4 =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: {slot}\r\n"
    "Description: Press 4 (S7-1214C)\r\n"
    "* DB5.DBW4: Parts good;pcs;Int\r\n"
    "* DB5.DBD8: Energy;kWh;Real\r\n"
    "* DB5.DBX0.3: Motor on;;Bool\r\n"
    "* MW20: Rejects;pcs\r\n"
    "* IW64: Pressure raw\r\n";

// The oven of press 4, watched: the CPU's state and limits on its lines.
const char* const Oven =
    "IP-Addr....: {ip}\r\n"
    "SPS-Rack...: 0\r\n"
    "SPS-Slot...: {slot}\r\n"
    "Description: Press 4\r\n"
    "CPU-State..: RUN\r\n"
    "* DB5.DBD8: Oven;C;Real warn=~:190 crit=~:200\r\n"
    "* DB5.DBX0.3: Motor on;;Bool crit=1:1\r\n";

const std::vector<std::string> Press4Contents = {"--cpu", "s7-1200",       "--set", "DB5.DBW4=-2",
                                                 "--set", "DB5.DBD8=21.5", "--set", "DB5.DBX0.3=1",
                                                 "--set", "MW20=7",        "--set", "IW64=0x1234"};

struct CheckCase {
  const char* Name;
  std::string Profile;  // Line1.Prf; "{ip}" the PLC's address, "{slot}" the row's slot
  const char* Slot;
  std::vector<std::string> Args;  // after --check
  bool PlcListens;
  std::vector<std::string> PlcOptions;
  // "{dir}" the sensor directory, "{ip}" the PLC's address. A last line
  // "Result: ..." is the verdict the check ends with; without one, the
  // counters' verdict that goes with ExitStatus.
  std::vector<std::string> Lines;
  int ExitStatus;
};

const CheckCase CheckCases[] = {
    {"JudgesTheStateAndTheLimits",
     Oven,
     "1",
     {"Line1.Prf"},
     true,
     {"--cpu", "s7-1200", "--set", "DB5.DBD8=195.5", "--set", "DB5.DBX0.3=1", "--run-state",
      "stop"},
     {"  line 5: CPU-State..: RUN", "  line 6: DB5.DBD8: Oven;C;Real warn=~:190 crit=~:200",
      "CPU state: STOP (4), the profile asks for RUN: CPU in STOP: the values stand where they "
      "stopped; the host gets channel CPU state = 4, CRITICAL in the Plugin form, Down in PRTG "
      "(by the lookup vantrel.cpustate)",
      "  DB5.DBD8 Oven [C]: 43438000 = Real 195.5; warn ~:190 and crit ~:200: WARNING: above 190",
      "  DB5.DBX0.3 Motor on: 08 = Bool 1; crit 1:1: within",
      "In PRTG, channel by channel (its own limits as this run hands them over and the lookup "
      "vantrel.cpustate):",
      "  DB5.DBD8 Oven = 195.5 C: Warning by PRTG's warning limit (warn ~:190), as by the "
      "sensor's own warning",
      "  DB5.DBX0.3 Motor on = 1: OK",
      "  CPU state = 4 (STOP): Down by the lookup, where STOP is Error; the sensor's own warning "
      "adds nothing (Down outranks Warning)",
      "Judgement: PRTG shows the sensor Down; its message names CPU in STOP: the values stand "
      "where they stopped and DB5.DBD8 Oven = 195.5 C (warn ~:190)",
      "Note: a CPU state channel made before the lookup was loaded shows a bare number and no "
      "state of its own: choose vantrel.cpustate as its Value Lookup in the channel's settings",
      "Note: PRTG keeps the limits it read when it created a channel: change them in the "
      "channel's settings too, or the sensor alone judges the new ones",
      "Result: the sensor run reports its values, judged CRITICAL."},
     2},
    // A line beyond its warning range: PRTG's own limit and the sensor's
    // warning agree.
    {"WarnsAboveItsWarningRange",
     Oven,
     "1",
     {"Line1.Prf"},
     true,
     {"--cpu", "s7-1200", "--set", "DB5.DBD8=195.5", "--set", "DB5.DBX0.3=1"},
     {"CPU state: RUN (8), the profile asks for RUN: as asked; the host gets channel CPU state = "
      "8",
      "  DB5.DBD8 Oven = 195.5 C: Warning by PRTG's warning limit (warn ~:190), as by the "
      "sensor's own warning",
      "  CPU state = 8 (RUN): OK by the lookup, where RUN is Ok",
      "Judgement: PRTG shows the sensor Warning; its message names DB5.DBD8 Oven = 195.5 C (warn "
      "~:190)",
      "Result: the sensor run reports its values, judged WARNING."},
     1},
    // Beyond its critical range PRTG's error limit puts the channel Down.
    {"DownAboveItsCriticalRange",
     Oven,
     "1",
     {"Line1.Prf"},
     true,
     {"--cpu", "s7-1200", "--set", "DB5.DBD8=205.0", "--set", "DB5.DBX0.3=0"},
     {"  DB5.DBD8 Oven = 205 C: Down by PRTG's error limit (crit ~:200); the sensor's own warning "
      "adds nothing (Down outranks Warning)",
      "  DB5.DBX0.3 Motor on = 0: Down by PRTG's error limit (crit 1:1); the sensor's own warning "
      "adds nothing (Down outranks Warning)",
      "Judgement: PRTG shows the sensor Down; its message names DB5.DBD8 Oven = 205 C (crit ~:200) "
      "and DB5.DBX0.3 Motor on = 0 (crit 1:1)",
      "Result: the sensor run reports its values, judged CRITICAL."},
     2},
    // PRTG holds no limit for an "@" range: a line critical inside it is a
    // Warning there, by the sensor's mark alone.
    {"AlarmInsideIsNoDownInPrtg",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: {slot}\r\n"
     "* DB5.DBW4: Level;mm;Int warn=~:20 crit=@25:30\r\n",
     "1",
     {"Line1.Prf"},
     true,
     {"--cpu", "s7-1200", "--set", "DB5.DBW4=27"},
     {"In PRTG, channel by channel (its own limits as this run hands them over):",
      "  DB5.DBW4 Level = 27 mm: Warning by PRTG's warning limit (warn ~:20), as by the sensor's "
      "own warning (crit @25:30, CRITICAL for the sensor): PRTG holds no limit for an @ range",
      "Judgement: PRTG shows the sensor Warning; its message names DB5.DBW4 Level = 27 mm (crit "
      "@25:30)",
      "Result: the sensor run reports its values, judged CRITICAL."},
     2},
    // The lookup wants RUN whatever the profile asks: a CPU in STOP as
    // asked is OK for the sensor, Down in PRTG.
    {"StopAskedIsDownByTheLookup",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: {slot}\r\nCPU-State..: STOP\r\n"
     "* DB5.DBW4: Level;mm;Int\r\n",
     "1",
     {"Line1.Prf"},
     true,
     {"--cpu", "s7-1200", "--set", "DB5.DBW4=27", "--run-state", "stop"},
     {"CPU state: STOP (4), the profile asks for STOP: as asked; the host gets channel CPU state "
      "= 4, Down in PRTG all the same (by the lookup vantrel.cpustate)",
      "In PRTG, channel by channel (the lookup vantrel.cpustate):",
      "  CPU state = 4 (STOP): Down by the lookup, where STOP is Error, though the profile asks "
      "for STOP and the sensor raises no alarm: choose None as the channel's Value Lookup in its "
      "settings to keep it Up",
      "Judgement: PRTG shows the sensor Down", "Result: the sensor run reports its values."},
     0},
    {"StateListRefused",
     Oven,
     "1",
     {"Line1.Prf"},
     true,
     {"--cpu", "s7-1200", "--set", "DB5.DBD8=150.0", "--set", "DB5.DBX0.3=1", "--no-state-list"},
     {"CPU state: the read failed: CPU : Item not available",
      "Hint: the CPU does not give its operating state (the system status list 0424, which a "
      "LOGO! and some gateways and CPs do not keep): leave out the CPU-State..: line",
      "Result: the sensor run reports no values."},
     3},
    {"HealthyS7",
     Press3,
     "2",
     {"Line1.Prf", "Strt=10,No=3"},
     true,
     {"10=0x0017", "11=0x1234", "12=0x00AF"},
     {"Vantrel 3.2 checks the sensor run \"Line1.Prf Strt=10,No=3\"",
      "Sensor directory: {dir} (the working directory, which holds Vantrel.ini)",
      "Output form: Xml (from Vantrel.ini in the sensor directory)",
      "Counter window: Z10 to Z12 (3 counters), each decoded as its counter line says",
      "Profile: {dir}/Line1.Prf, ASCII",
      "  line 1: IP-Addr....: {ip}",
      "  line 2: SPS-Rack...: 0",
      "  line 3: SPS-Slot...: 2",
      "  line 4: SPS-Type...: S7 - 300",
      "  line 5: SPS-ConTyp.: P",
      "  line 6: Description: Press 3",
      "  line 7: Z10: Parts good;pcs;Bcd",
      "  line 8: Z11: Rejects",
      "PLC address: {ip} (from the profile)",
      "Port 102: accepts connections (N ms)",
      "Connecting by rack 0, slot 2: local TSAP 01.00, remote TSAP 01.02 (a failed connect is "
      "tried once more after 2 s)",
      "Connected in N ms; PDU 480 bytes: 231 counters per request, 1 request for this window",
      "PLC clock: DD.MM.YY hh:mm; this machine: DD.MM.YY hh:mm (apart)",
      "Counters (word as read, then as Int and as BCD):",
      "  Z10 Parts good [pcs]: 0017 = Int 23, BCD 17; shown as Bcd (its counter line)",
      "  Z11 Rejects: 1234 = Int 4660, BCD 234; shown as Int (its counter line)",
      "  Z12: 00AF = Int 175, BCD none (a digit above 9); shown as Int (no counter line)",
      "CPU: 6ES7 315-2EH14-0AB0, CPU 315-2 PN/DP (S7-300), RUN",
      "What the host receives (Xml form):",
      "Result: the sensor run reports its counters."},
     0},
    {"WindowTypos",
     Press3,
     "2",
     {"Line1.Prf", "strt=10,no=2,bcd"},
     true,
     {},
     {"Counter window: Z0 to Z3 (4 counters), each decoded as its counter line says",
      "Parameter \"strt=10,no=2,bcd\": keywords are case-sensitive; write Strt= (the window "
      "starts at 0 otherwise)",
      "Parameter \"strt=10,no=2,bcd\": keywords are case-sensitive; write ,No= (4 counters "
      "otherwise)",
      "Parameter \"strt=10,no=2,bcd\": \",bcd\" is not read; write ,Int or ,Bcd",
      "Result: the sensor run reports its counters."},
     0},
    {"BlankSplitsTheWindow",
     Press3,
     "2",
     {"Line1.Prf", "Strt=10,", "No=2"},
     true,
     {},
     {"Counter window: Z10 to Z13 (4 counters), each decoded as its counter line says",
      "Parameter \"No=2\": a blank splits the window word; write Strt=10,No=2 without blanks (4 "
      "counters otherwise)"},
     0},
    {"NothingListens",
     Press3,
     "2",
     {"Line1.Prf", "Strt=10,No=2"},
     false,
     {},
     {"Port 102: refused (N ms)",
      "Hint: nothing listens on port 102 at {ip}: check the address, and that the device is an "
      "S7 PLC or a LOGO! with its Ethernet interface on; a firewall may reject the connection "
      "too",
      "Connection: failed after N ms: TCP : Connection refused",
      "Hint: no S7 connection to {ip}: check the address, that port 102/TCP is open in every "
      "firewall between here and the PLC, and that the device is an S7 PLC or a LOGO!",
      "Result: the sensor run reports no counters."},
     3},
    {"PduTooSmall",
     Press3,
     "2",
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {"--negotiate-pdu", "19"},
     {"Connected in N ms; PDU 19 bytes: too small for one counter",
      "Hint: the PLC or a gateway limits the PDU below 20 bytes; no counter can be read",
      "Result: the sensor run reports no counters."},
     3},
    {"WrongSlot",
     Press3,
     "3",
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {"--accept-tsap", "0102"},
     {"Connecting by rack 0, slot 3: local TSAP 01.00, remote TSAP 01.03 (a failed connect is "
      "tried once more after 2 s)",
      "Connection: failed after N ms: ISO : Bad PDU format",
      "Hint: the PLC answers on port 102 but refused the S7 connection: wrong rack or slot "
      "(S7-300: 0 and 2; S7-400: 0 and 2 to 4; S7-1200/1500: 0 and 0 or 1), the CPU's one "
      "connection for a programming device is taken when the run connects as a PG (Connection.: "
      "OP connects as an operator panel), or the PLC is a LOGO!, which is reached by TSAPs "
      "(SPS-Type...: LOGO!); \"Bad PDU format\" is also what a "
      "reply that is no S7 at all gives, from a device that is no S7 PLC; run \"Vantrel "
      "--discover {ip}\" to find the right values",
      "Result: the sensor run reports no counters."},
     3},
    {"LogoWithOtherTsaps",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: {slot}\r\nSPS-Type...: LOGO!\r\n"
     "SPS-Local..: 10.00\r\nSPS-Remote.: 20.00\r\n",
     "0",
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {"--accept-tsap", "0100/0200", "--no-identity"},
     {"Connecting to a LOGO!: local TSAP 10.00, remote TSAP 20.00",
      "Connection: failed after N ms: ISO : Bad PDU format",
      "Hint: the PLC answers on port 102 but refused the S7 connection: the TSAPs do not match "
      "the LOGO!'s server connection: in LOGO!Soft Comfort, the server connection's TSAP under "
      "Remote Properties (Client) goes into SPS-Local..: (the sensor's side), the one under "
      "Local Properties (This Device) into SPS-Remote.: (e.g. 01.00 and 02.00); with the two "
      "the other way round, swap them; \"Bad PDU format\" is also what a reply that is no S7 at "
      "all gives, from a device that is no S7 PLC; run \"Vantrel --discover {ip}\" to find the "
      "right values",
      "Result: the sensor run reports no counters."},
     3},
    {"PutGetDisabled",
     Press3,
     "1",
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {"--put-get-off", "--identity", "6ES7 214-1AG40-0XB0;CPU 1214C DC/DC/DC"},
     {"Counters: the read failed: CLI : function refused by CPU (Unknown error)",
      "Hint: the CPU refuses reads from outside, as an S7-1200/1500 does with PUT/GET access "
      "disabled: in TIA Portal, CPU properties, Protection & Security, Connection mechanisms, "
      "tick \"Permit access with PUT/GET communication from remote partner\" and download the "
      "configuration",
      "CPU: 6ES7 214-1AG40-0XB0, CPU 1214C DC/DC/DC (S7-1200), RUN",
      "Note: an S7-1200 has no S7 counters; its counters live in data blocks, read by value "
      "lines: leave out Strt= and No=, value lines are read without them",
      "Result: the sensor run reports no counters."},
     3},
    {"NoCounterArea",
     Press3,
     "1",
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {"--no-counter-area", "--identity", "6ES7 214-1AG40-0XB0;CPU 1214C DC/DC/DC"},
     {"Counters: the read failed: CPU : Item not available",
      "Hint: the CPU has no S7 counters there: an S7-1200 or S7-1500 has no counter area at all "
      "(its counts live in data blocks): read them by value lines (* DB5.DBW4: Parts "
      "good;pcs;Int) and leave out Strt= and No=, which ask for the counter area; value lines "
      "are read without them. On an S7-300/400, check Strt= and No= against the CPU's counters",
      "Result: the sensor run reports no counters."},
     3},
    {"CpuInStop",
     Press3,
     "2",
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {"--run-state", "stop"},
     {"CPU: 6ES7 315-2EH14-0AB0, CPU 315-2 PN/DP (S7-300), STOP",
      "Note: a CPU in STOP does not count", "Result: the sensor run reports its counters."},
     0},
    // The run never asks who the CPU is: a device that drops those requests
    // reads its counters all the same, and the check says so.
    {"DropsIdentityRequests",
     Press3,
     "2",
     {"Line1.Prf", "Strt=10,No=1"},
     true,
     {"--drop-identity", "10=0x0017"},
     {"PLC clock: DD.MM.YY hh:mm; this machine: DD.MM.YY hh:mm (apart)",
      "  Z10 Parts good [pcs]: 0017 = Int 23, BCD 17; shown as Bcd (its counter line)",
      "CPU: no identity given (ISO : An error occurred during recv TCP : Connection timed out)",
      "Note: the sensor run does not ask who the CPU is; this changes nothing for it",
      "Result: the sensor run reports its counters."},
     0},
    // The clock is the run's first request: the check blames it, with the
    // library's own code.
    {"DropsTheClockRead",
     Press3,
     "2",
     {"Line1.Prf", "Strt=10,No=1"},
     true,
     {"--drop-on-clock"},
     {"PLC clock: the read failed at the link: ISO : An error occurred during recv TCP : "
      "Connection timed out",
      "Result: the sensor run reports no counters."},
     3},
    {"AcceptsTcpButNeverAnswers",
     Press3,
     "2",
     {"Line1.Prf", "Strt=10,No=1"},
     true,
     {"--silent"},
     {"Port 102: accepts connections (N ms)",
      "Connection: failed after N ms: ISO : An error occurred during recv TCP : Connection "
      "timed out",
      "Hint: the device at {ip} takes TCP connections on port 102 but never answered the S7 "
      "connection request: a CPU with no free connection left (close another program's "
      "connection to it, or wait until the CPU drops it), or a device that is no S7 PLC",
      "Result: the sensor run reports no counters."},
     3},
    {"MalformedReplies",
     Press3,
     "2",
     {"Line1.Prf", "Strt=10,No=1"},
     true,
     {"--garbage-after-connect"},
     {"PLC clock: the read failed at the link: ISO : Bad PDU format",
      "Hint: the PLC's reply was malformed (no well-formed S7 reply to the request): it may be "
      "no S7 CPU, or a device on the way changes the replies",
      "Result: the sensor run reports no counters."},
     3},
    {"LeavesALiveTraceAlone",
     Press3,
     "2",
     {"Line1.Prf", "Strt=10,No=1", "Profiler.Prf"},
     true,
     {},
     {"Trace: a sensor run writes Profiler.Trc in the sensor directory; a check does not",
      "Result: the sensor run reports its counters."},
     0},
    {"ValuesOfAnS7_1200",
     Press4,
     "1",
     {"Line1.Prf"},
     true,
     Press4Contents,
     {"Counter window: none: the command line names none (Strt= or ,No=) and the profile has "
      "value lines, so the counter area is not asked for (an S7-1200/1500 has none)",
      "  line 5: DB5.DBW4: Parts good;pcs;Int",
      "Value lines: 5 value lines, read alone:",
      "  line 5: DB5.DBW4: data block 5, word (2 bytes) at byte 4, read as Int",
      "  line 6: DB5.DBD8: data block 5, double word (4 bytes) at byte 8, read as Real",
      "  line 7: DB5.DBX0.3: data block 5, bit 3 of byte 0, read as Bool",
      "  line 8: MW20: markers, word (2 bytes) at byte 20, read as Int (no type written: the "
      "default for a word)",
      "  line 9: IW64: inputs, word (2 bytes) at byte 64, read as Int (no type written: the "
      "default for a word)",
      "Connecting by rack 0, slot 1: local TSAP 01.00, remote TSAP 01.01 (a failed connect is "
      "tried once more after 2 s)",
      "Connected in N ms; PDU 480 bytes",
      "Read plan: 1 request (PDU 480 bytes, at most 20 items a request; bytes that touch or "
      "overlap are read as one item):",
      "  request 1: DB5.DBB0 Size=1, DB5.DBB4 Size=2, DB5.DBB8 Size=4, MB20 Size=2, IB64 Size=2 "
      "(asks 72 bytes, reply 46 bytes)",
      "Values (bytes as read, then as the line's type reads them):",
      "  DB5.DBW4 Parts good [pcs]: FFFE = Int -2",
      "  DB5.DBD8 Energy [kWh]: 41AC0000 = Real 21.5",
      "  DB5.DBX0.3 Motor on: 08 = Bool 1",
      "  MW20 Rejects [pcs]: 0007 = Int 7",
      "  IW64 Pressure raw: 1234 = Int 4660",
      "CPU: 6ES7 214-1AG40-0XB0, CPU 1214C DC/DC/DC (S7-1200), RUN",
      "What the host receives (Xml form):",
      "Result: the sensor run reports its values."},
     0},
    // With a window the counters come first, then the values.
    {"CountersAndValues",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: {slot}\r\nDescription: Press 3\r\n"
     "* Z10: Parts good;pcs;Bcd\r\n* MW20: Rejects;pcs;Word\r\n",
     "2",
     {"Line1.Prf", "Strt=10,No=1"},
     true,
     {"10=0x0017", "--set", "MW20=65534"},
     {"  line 5: Z10: Parts good;pcs;Bcd",
      "Value lines: 1 value line, read after the counters of the window:",
      "  line 6: MW20: markers, word (2 bytes) at byte 20, read as Word",
      "Connected in N ms; PDU 480 bytes: 231 counters per request, 1 request for this window",
      "  Z10 Parts good [pcs]: 0017 = Int 23, BCD 17; shown as Bcd (its counter line)",
      "Read plan: 1 request (PDU 480 bytes, at most 20 items a request; bytes that touch or "
      "overlap are read as one item):",
      "  request 1: MB20 Size=2 (asks 24 bytes, reply 20 bytes)",
      "  MW20 Rejects [pcs]: FFFE = Word 65534",
      "Result: the sensor run reports its counters and values."},
     0},
    // An S7-1200's refusals of value reads, each with where TIA Portal
    // changes it.
    {"OptimizedDataBlock",
     Press4,
     "1",
     {"Line1.Prf"},
     true,
     With(Press4Contents, {"--optimized-db", "5"}),
     {"Values: the read failed at DB5.DBW4: CPU : Address out of range",
      "Hint: the CPU refused the reads of DB5.DBW4, DB5.DBD8 and DB5.DBX0.3: DB5 lets no client "
      "read these bytes by absolute address. An S7-1200/1500 reads a data block so only with "
      "optimized access off: in TIA Portal, DB5's properties, Attributes, untick \"Optimized block "
      "access\", compile and download; the DB editor's Offset column then shows the byte each "
      "value begins at (offset 4.0: DBW4, DBD4 or DBB4; 0.3: DBX0.3). Or the bytes lie past the "
      "DB's end: its last offset and the value's width must fit",
      "Result: the sensor run reports no values."},
     3},
    {"NoSuchDataBlock",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: {slot}\r\n* MW20: Rejects\r\n"
     "* DB7.DBW0: Parts good\r\n",
     "1",
     {"Line1.Prf"},
     true,
     Press4Contents,
     {"Values: the read failed at DB7.DBW0: CPU : Item not available",
      "Hint: the CPU has no DB7 (it refused the reads of DB7.DBW0): check the "
      "DB's number in TIA Portal (its properties, General), and that it is downloaded; an "
      "instance DB (of an IEC counter or a function block) exists only once its block is called "
      "and downloaded",
      "Result: the sensor run reports no values."},
     3},
    {"PutGetOffForValues",
     Press4,
     "1",
     {"Line1.Prf"},
     true,
     With(Press4Contents, {"--put-get-off"}),
     {"Values: the read failed at DB5.DBW4: CLI : function refused by CPU (Unknown error)",
      "Hint: the CPU refuses reads from outside, as an S7-1200/1500 does with PUT/GET access "
      "off: in TIA Portal, CPU properties, Protection & Security, Connection mechanisms, tick "
      "\"Permit access with PUT/GET communication from remote partner\" and download the "
      "configuration",
      "Result: the sensor run reports no values."},
     3},
    {"RealThatIsNoNumber",
     Press4,
     "1",
     {"Line1.Prf"},
     true,
     With(Press4Contents, {"--set", "DB5.DBD8=nan"}),
     {"  DB5.DBW4 Parts good [pcs]: FFFE = Int -2",
      "  DB5.DBD8 Energy [kWh]: 7FC00000 = no value: Real is not a number (7FC00000)",
      "Hint: no number is kept at DB5.DBD8 as a Real: check the offset (TIA Portal's Offset "
      "column) and the type; a DInt or DWord read as Real, or an offset between two values, "
      "gives such bytes",
      "Result: the sensor run reports no values."},
     3},
    // A LOGO!'s V memory is data block 1, named as the LOGO! names it.
    {"LogoVMemory",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: {slot}\r\nSPS-Type...: LOGO!\r\n"
     "SPS-Local..: 01.00\r\nSPS-Remote.: 02.00\r\n* VW0: Level;mm\r\n* V2.1: Pump on\r\n",
     "0",
     {"Line1.Prf"},
     true,
     {"--accept-tsap", "0100/0200", "--no-identity", "--set", "VW0=120", "--set", "V2.1=1"},
     {"  line 7: VW0: V memory (data block 1), word (2 bytes) at byte 0, read as Int (no type "
      "written: the default for a word)",
      "  line 8: V2.1: V memory (data block 1), bit 1 of byte 2, read as Bool (no type written: "
      "the default for a bit)",
      "PLC clock: not read from a LOGO!", "  request 1: VB0 Size=3 (asks 24 bytes, reply 21 bytes)",
      "  VW0 Level [mm]: 0078 = Int 120", "  V2.1 Pump on: 02 = Bool 1",
      "Result: the sensor run reports its values."},
     0},
    {"ClockNotSet",
     Press3,
     "2",
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {plcsim::kClockUnset, "10=0x0017", "11=7"},
     {"PLC clock: not given (the CPU refused it, or it is not set); this machine: DD.MM.YY hh:mm",
      "Result: the sensor run reports its counters."},
     0},
    // A window on a CPU without counter area fails the whole run: the
    // check says to leave it out.
    {"WindowBesideValueLinesOnAnS7_1200",
     Press4,
     "1",
     {"Line1.Prf", "Strt=10,No=8"},
     true,
     Press4Contents,
     {"Counters: the read failed: CPU : Item not available",
      "Hint: the CPU has no S7 counters there, as an S7-1200 or S7-1500 has no counter area: "
      "leave out Strt= and No=; this profile's value lines are read without them, and the "
      "counter area is then never asked for (in PRTG the parameters are the profile's name "
      "alone)",
      "CPU: 6ES7 214-1AG40-0XB0, CPU 1214C DC/DC/DC (S7-1200), RUN",
      "Note: an S7-1200 has no S7 counters; its counters live in data blocks, read by value "
      "lines: leave out Strt= and No=, value lines are read without them",
      "Result: the sensor run reports no counters and no values."},
     3},
    // Every line the run passes over is named; lines meant as values are
    // read, each under its address.
    {"RemarksAndLinesMeantAsValues",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: {slot}\r\n"
     "* Motor1: old drive\r\n* DB5.DBW 4: Parts good;pcs;Int\r\n ; * MW20: Rejects;pcs\r\n"
     " * MW20: Rejects;pcs\r\n",
     "1",
     {"Line1.Prf"},
     true,
     Press4Contents,
     {"  line 4: remark, not read: * Motor1: old drive", "  line 5: DB5.DBW 4: Parts good;pcs;Int",
      "  line 6: remark, not read:  ; * MW20: Rejects;pcs", "  line 7: MW20: Rejects;pcs",
      "Value lines: 2 value lines, read alone:",
      "  line 5: DB5.DBW4: data block 5, word (2 bytes) at byte 4, read as Int",
      "  line 7: MW20: markers, word (2 bytes) at byte 20, read as Int (no type written: the "
      "default for a word)",
      "  DB5.DBW4 Parts good [pcs]: FFFE = Int -2", "  MW20 Rejects [pcs]: 0007 = Int 7",
      "Result: the sensor run reports its values."},
     0},
    // The hint leads to the address of the type, not to another type.
    {"TypeHintLeadsToTheAddress",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: {slot}\r\n"
     "* DB5.DBX4.0: Parts good;pcs;Int\r\n",
     "1",
     {"Line1.Prf"},
     false,
     {},
     {"  line 4: Int does not fit DB5.DBX4.0: an Int at byte 4 is DB5.DBW4 (DB5.DBX4.0 itself "
      "takes Bool): the sensor run reports Error 1009",
      "Value lines: the sensor run stops before it connects, with Error 1009 for Line1.Prf line "
      "4: Int does not fit DB5.DBX4.0: an Int at byte 4 is DB5.DBW4",
      "Result: the sensor run reports no values."},
     3},
    // The run stops on the line before it connects; the check names it and
    // the form meant.
    {"ValueLineTypo",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: {slot}\r\n* DB5.DW4: Parts good\r\n",
     "1",
     {"Line1.Prf"},
     false,
     {},
     {"  line 4: DB5.DW4 is no address; write DB5.DBW4: the sensor run reports Error 1009",
      "Value lines: the sensor run stops before it connects, with Error 1009 for Line1.Prf line "
      "4: DB5.DW4 is no address",
      "Result: the sensor run reports no values."},
     3},
    // An S7-1200 keeps its IEC timers in data blocks: the check leads there.
    {"TimerOnACpuWithoutTimers",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: {slot}\r\n* T5: Cycle;ms\r\n",
     "1",
     {"Line1.Prf"},
     true,
     {"--cpu", "s7-1200"},
     {"  line 4: T5: timers, timer 5, a word, read as S5Time (no type written: the default for a "
      "timer)",
      "  request 1: T5 Count=1 (asks 24 bytes, reply 20 bytes)",
      "Values: the read failed at T5: CPU : Item not available",
      "Hint: the CPU has no timer area (it refused the reads of T5): an S7-1200 or S7-1500 keeps "
      "its IEC timers (TON, TOF, TP) in data blocks; read a timer's elapsed time ET as a Time "
      "value line at the offset TIA Portal's DB editor shows for it (* DB7.DBD4: Cure;ms;Time), "
      "with the DB's optimized access off",
      "Result: the sensor run reports no values."},
     3},
};

// What a profile's lines mean to a host that no run refuses: named as
// remarks, the run going on.
const CheckCase LineRemarkCases[] = {
    {"WarningsThatNeverComeFirst",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: {slot}\r\nDescription: Press 4\r\n"
     "* DB5.DBD8: Oven;C;Real warn=~:200 crit=~:190\r\n"
     "* DB5.DBW4: Level;mm;Int warn=10: crit=~:100\r\n",
     "1",
     {"Line1.Prf"},
     true,
     {"--cpu", "s7-1200", "--set", "DB5.DBD8=150.0", "--set", "DB5.DBW4=50"},
     {"  line 5: DB5.DBD8: Oven;C;Real warn=~:200 crit=~:190",
      "  line 5: DB5.DBD8 warn=~:200 crit=~:190: a value above 190 is CRITICAL with no WARNING "
      "before it (warn's upper bound 200 is not below crit's 190); the sensor judges them as "
      "written",
      "  line 6: DB5.DBW4: Level;mm;Int warn=10: crit=~:100",
      "  DB5.DBD8 Oven [C]: 43160000 = Real 150; warn ~:200 and crit ~:190: within",
      "Result: the sensor run reports its values."},
     0},
    {"ULIntBeyondPrtgsWholeNumbers",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: {slot}\r\n"
     "* DB5.DBD8: Pulses;;ULInt\r\n",
     "1",
     {"Line1.Prf"},
     true,
     {"--cpu", "s7-1200", "--set", "DB5.DBD8=0xFFFFFFFF", "--set", "DB5.DBD12=0xFFFFFFFF"},
     {"  line 4: DB5.DBD8 is a ULInt: PRTG keeps a whole number as a signed 64-bit integer, so a "
      "value above 9223372036854775807 cannot be shown correctly in PRTG",
      "  DB5.DBD8 Pulses: FFFFFFFFFFFFFFFF = ULInt 18446744073709551615; PRTG keeps a whole "
      "number as a signed 64-bit integer, so a value above 9223372036854775807 cannot be shown "
      "correctly in PRTG",
      "Result: the sensor run reports its values."},
     0},
    // A key's value is cut at 99 characters, said so; a counter or value
    // line is read whole or refused, and limits with no type word before
    // them are text.
    {"LongLinesAndLimitsWithoutType",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: {slot}\r\nDescription: " +
         std::string(120, 'd') + "\r\n* Z10: Parts good;pcs warn=5\r\n* Z11: " +
         std::string(4100, 'r') + "\r\n* MW20: " + std::string(4100, 'n') + "\r\n",
     "2",
     {"Line1.Prf", "Strt=10,No=2"},
     true,
     {"10=0x0017"},
     {"  line 4: Description: " + std::string(99, 'd'),
      "  line 4: Description: longer than 99 characters: the sensor reads only the first 99, "
      "as shown",
      "  line 5: Z10: Parts good;pcs warn=5",
      "  line 5: Z10: \"warn=5\" follows no type word (;Int or ;Bcd followed by a blank): it is "
      "read as text, and no limit; write ;Int or ;Bcd before it",
      "  line 6: Z11: the line is 4107 bytes long, more than the 4096 a counter or value line may "
      "hold: the sensor run reports Error 1010",
      "  line 7: the line is 4108 bytes long, more than the 4096 a counter or value line may "
      "hold: the sensor run reports Error 1009",
      "Result: the sensor run reports no counters and no values."},
     3},
};

// The check's lines in order, and at its end what the host reads, byte for
// byte as a sensor run with the same parameters writes it.
void ExpectCheck(const CheckCase& c, const std::string& address) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=Xml\r\n");
  WriteFile(dir + "/Line1.Prf",
            Replaced(Replaced(c.Profile, "{ip}", address), "{slot}", std::string(c.Slot)));
  std::optional<ScopedSimulatedPlc> plc;
  if (c.PlcListens) plc.emplace(address, c.PlcOptions);

  // A live sensor's trace: the check must neither truncate nor replace it.
  const std::string liveTrace = "12:00:00 VRK a live sensor's trace\r\n";
  WriteFile(dir + "/Profiler.Trc", liveTrace);

  std::vector<std::string> args = {"--check"};
  args.insert(args.end(), c.Args.begin(), c.Args.end());
  ProcessResult check = RunSensorProcess(args, dir);
  EXPECT_EQ(ReadFile(dir + "/Profiler.Trc"), liveTrace);
  std::remove((dir + "/Profiler.Trc").c_str());
  ProcessResult run = RunSensorProcess(c.Args, dir);

  std::vector<std::string> lines;
  for (const std::string& line : c.Lines) {
    lines.push_back(Replaced(Replaced(line, "{dir}/", HostPath(dir + "/")), "{ip}", address));
  }
  for (std::string& line : lines) line = Replaced(line, "{dir}", HostPath(dir));
  ExpectLinesInOrder(check.Stdout, lines);
  // What the host would read, exactly as the sensor run writes it.
  std::string result = c.ExitStatus != 3 ? "Result: the sensor run reports its counters."
                                         : "Result: the sensor run reports no counters.";
  if (!c.Lines.empty() && c.Lines.back().rfind("Result: ", 0) == 0) result = c.Lines.back();
  const std::string ending =
      "What the host receives (Xml form):\r\n" + run.Stdout + result + "\r\n";
  ASSERT_GE(check.Stdout.size(), ending.size());
  EXPECT_EQ(check.Stdout.substr(check.Stdout.size() - ending.size()), ending);
  EXPECT_EQ(check.ExitStatus, c.ExitStatus);
  EXPECT_EQ(check.Stderr, "");
}

class CheckCommand : public ::testing::TestWithParam<size_t> {};

TEST_P(CheckCommand, ExplainsEachStepAndEndsWithWhatTheHostReads) {
  // A block of its own: the table grows.
  ExpectCheck(CheckCases[GetParam()], "127.0.9." + std::to_string(10 + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Table, CheckCommand, ::testing::Range<size_t>(0, std::size(CheckCases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(CheckCases[row.param].Name);
                         });

class CheckNamesLineRemark : public ::testing::TestWithParam<size_t> {};

TEST_P(CheckNamesLineRemark, AndTheRunGoesOnAsItWould) {
  ExpectCheck(LineRemarkCases[GetParam()], "127.0.31." + std::to_string(10 + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Table, CheckNamesLineRemark,
                         ::testing::Range<size_t>(0, std::size(LineRemarkCases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(LineRemarkCases[row.param].Name);
                         });

// Typos that make a sensor run read other numbers, or fall back without an
// error: the check names each with its line or word and the form meant.
struct TypoCase {
  const char* Name;
  const char* Profile;  // "{ip}" the PLC's address
  std::vector<std::string> Lines;
};

const TypoCase TypoCases[] = {
    {"LimitMisnamed",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n"
     "* Z10: Parts good;pcs;Bcd warning=100:\r\n* MW20: Rejects;pcs;Int Crit=5\r\n",
     {"  line 4: Z10: warning=100: is no limit: write warn=RANGE or crit=RANGE, RANGE as 10, 10:, "
      "~:10, 10:20 or @10:20 (meant: warn=100:?): the sensor run reports Error 1010",
      "  line 5: Crit=5 is no limit: write warn=RANGE or crit=RANGE, RANGE as 10, 10:, ~:10, "
      "10:20 or @10:20 (meant: crit=5?): the sensor run reports Error 1009"}},
    {"CpuStateInLowerCase",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nCPU-State..: run\r\n",
     {"  line 4: CPU-State..: run",
      "  line 4: CPU-State..: \"run\" names no state the sensor can ask for: write RUN: the sensor "
      "run reports Error 1007"}},
    {"BcdInLowerCase",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n* Z10: Parts good;pcs;bcd\r\n",
     {"  line 4: \";bcd\" is not \";Bcd\": Z10 is read as Int",
      "  Z10 Parts good [pcs]: 0017 = Int 23, BCD 17; shown as Int (its counter line)"}},
    {"CounterLineWithoutBlank",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n*Z10: Parts good;pcs;Bcd\r\n",
     {"  line 4: \"*Z10: Parts good;pcs;Bcd\" is no counter line (one begins \"* Z\" and the "
      "number, e.g. \"* Z10: Parts good;pcs\"): ignored",
      "  Z10: 0017 = Int 23, BCD 17; shown as Int (no counter line)"}},
    {"LogoWithGeneration",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nSPS-Type...: LOGO! 8\r\n",
     {"  SPS-Type...: \"LOGO! 8\" is not exactly \"LOGO!\": the sensor connects by rack and "
      "slot, as to an S7 CPU",
      "Connecting by rack 0, slot 2: local TSAP 01.00, remote TSAP 01.02 (a failed connect is "
      "tried once more after 2 s)"}},
    {"TsapWithoutDot",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nSPS-Type...: LOGO!\r\n"
     "SPS-Local..: 1000\r\nSPS-Remote.: 20.00\r\n",
     {"  line 5: SPS-Local..: \"1000\" is no TSAP in the form hh.hh (e.g. 02.00): it is sent as "
      "00.00",
      "Connecting to a LOGO!: local TSAP 00.00, remote TSAP 20.00"}},
    {"ConnectionTypeLetter",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\nSPS-ConTyp.: Q\r\n",
     {"  line 4: SPS-ConTyp.: \"Q\" names no connection type (P for PG, O for OP, S for S7 "
      "Basic): the sensor asks for type 0, which a CPU may refuse",
      "Connecting by rack 0, slot 2: local TSAP 01.00, remote TSAP 00.02 (a failed connect is "
      "tried once more after 2 s)"}},
    {"MistypedKey",
     "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slott..: 2\r\n",
     {"  line 3: unknown key \"SPS-Slott..:\": ignored; did you mean \"SPS-Slot...:\"?",
      "  SPS-Slot...: missing: the sensor run reports Error 1007"}},
};

class CheckNamesTypo : public ::testing::TestWithParam<size_t> {};

TEST_P(CheckNamesTypo, WithItsLineAndTheFormMeant) {
  const TypoCase& c = TypoCases[GetParam()];
  const std::string address = "127.0.8." + std::to_string(40 + GetParam());
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "");
  WriteFile(dir + "/Line1.Prf", Replaced(c.Profile, "{ip}", address));
  ScopedSimulatedPlc plc(address, {"10=0x0017"});

  ProcessResult check = RunSensorProcess({"--check", "Line1.Prf", "Strt=10,No=1"}, dir);

  ExpectLinesInOrder(check.Stdout, c.Lines);
  EXPECT_EQ(check.Stderr, "");
}

INSTANTIATE_TEST_SUITE_P(Table, CheckNamesTypo, ::testing::Range<size_t>(0, std::size(TypoCases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(TypoCases[row.param].Name);
                         });

// One finding per mistake, with the outcome that happens: no second line
// for the same mistake, no outcome the run never reaches.
struct MistakeCase {
  const char* Name;
  const char* Profile;  // "{ip}" the PLC's address
  std::vector<std::string> Args;
  std::vector<std::string> Lines;
  std::vector<std::string> Absent;  // text no line of the check holds
};

const char* const Complete = "IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n";

const MistakeCase MistakeCases[] = {
    {"EmptyHost",
     Complete,
     {"Line1.Prf", "Strt=10,No=1", "Host="},
     {"  IP-Addr....: Host= on the command line is empty and stands in its place: the sensor run "
      "reports Error 1007",
      "Result: the sensor run reports no counters."},
     {"Host=: the PLC for this run", "IP-Addr....: missing"}},
    {"HostInLowerCase",
     Complete,
     {"Line1.Prf", "Strt=10,No=1", "host=127.0.8.1"},
     {"Parameter \"host=127.0.8.1\": keywords are case-sensitive; write Host= (the profile's "
      "address is used otherwise)",
      "PLC address: {ip} (from the profile)", "Result: the sensor run reports its counters."},
     {"Host=127.0.8.1"}},
    {"BlankBeforeKey",
     " IP-Addr....: {ip}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n",
     {"Line1.Prf", "Strt=10,No=1"},
     {"  IP-Addr....: missing (line 1 has it after blanks; a key begins its line): the sensor "
      "run reports Error 1007",
      "Result: the sensor run reports no counters."},
     {"unknown key", "IP-Addr....: missing:"}},
    {"NoCounters",
     Complete,
     {"Line1.Prf", "Strt=10,No=0"},
     {"Counter window: no counters (No=0); write ,No= and 1 to 127",
      "Counters: the read failed: CLI : invalid param(s) supplied",
      "Result: the sensor run reports no counters."},
     {"decoded"}},
    {"MissingAddressAndBadRack",
     "SPS-Rack...: x\r\nSPS-Slot...: 2\r\n",
     {"Line1.Prf", "Strt=10,No=1"},
     {"  IP-Addr....: missing: the sensor run reports Error 1007",
      "  SPS-Rack...: \"x\" is no whole number: the sensor run stops on it (once the missing "
      "values are there)",
      "Result: the sensor run reports no counters."},
     {"stops with exit status"}},
};

class CheckNamesMistake : public ::testing::TestWithParam<size_t> {};

TEST_P(CheckNamesMistake, OnceWithItsOutcome) {
  const MistakeCase& c = MistakeCases[GetParam()];
  const std::string address = "127.0.8." + std::to_string(60 + GetParam());
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "");
  WriteFile(dir + "/Line1.Prf", Replaced(c.Profile, "{ip}", address));
  ScopedSimulatedPlc plc(address, {"10=0x0017"});

  std::vector<std::string> args = {"--check"};
  args.insert(args.end(), c.Args.begin(), c.Args.end());
  ProcessResult check = RunSensorProcess(args, dir);

  std::vector<std::string> lines;
  for (const std::string& line : c.Lines) lines.push_back(Replaced(line, "{ip}", address));
  ExpectLinesInOrder(check.Stdout, lines);
  for (const std::string& absent : c.Absent) {
    EXPECT_EQ(check.Stdout.find(absent), std::string::npos) << absent << "\n" << check.Stdout;
  }
  EXPECT_EQ(check.Stderr, "");
}

INSTANTIATE_TEST_SUITE_P(Table, CheckNamesMistake,
                         ::testing::Range<size_t>(0, std::size(MistakeCases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(MistakeCases[row.param].Name);
                         });

struct DiscoverCase {
  const char* Name;
  bool PlcListens;
  std::vector<std::string> PlcOptions;
  std::vector<std::string> Lines;  // "{ip}" the PLC's address
  int ExitStatus;
  double MaxSeconds;
};

const DiscoverCase DiscoverCases[] = {
    {"AnyWayConnects",
     true,
     {"0=0x0042"},
     {"Vantrel 3.2 looks for the way to the PLC at {ip}", "Port 102: accepts connections (N ms)",
      "S7-300/400, rack 0, slot 2: connected, PDU 480 bytes",
      "  CPU: 6ES7 315-2EH14-0AB0, CPU 315-2 PN/DP (S7-300), RUN", "  PLC clock: DD.MM.YY hh:mm",
      "  Counters: readable (Z0 holds 0042)",
      "LOGO! 8, TSAPs 03.00/02.00: connected, PDU 480 bytes", "", "IP-Addr....: {ip}",
      "SPS-Rack...: 0", "SPS-Slot...: 2", "SPS-Type...: S7-300", "Connection.: OP"},
     0,
     10},
    {"NothingListens",
     false,
     {},
     {"Vantrel 3.2 looks for the way to the PLC at {ip}",
      "Port 102: refused (N ms). Nothing listens there: check the address, and that the device "
      "is an S7 PLC or a LOGO!."},
     1,
     5},
    {"OnlySlotTwo",
     true,
     {"--accept-tsap", "0102"},
     {"S7-300/400, rack 0, slot 2: connected, PDU 480 bytes",
      "S7-1200/1500, rack 0, slot 1: refused (ISO : Bad PDU format, N ms)",
      "LOGO! 8, TSAPs 03.00/02.00: refused (ISO : Bad PDU format, N ms)", "", "SPS-Slot...: 2",
      "SPS-Type...: S7-300"},
     0,
     10},
    {"S7_1200WithoutCounters",
     true,
     {"--accept-tsap", "0101,0100", "--no-counter-area", "--identity",
      "6ES7 214-1AG40-0XB0;CPU 1214C DC/DC/DC"},
     {"S7-300/400, rack 0, slot 2: refused (ISO : Bad PDU format, N ms)",
      "S7-1200/1500, rack 0, slot 1: connected, PDU 480 bytes",
      "  CPU: 6ES7 214-1AG40-0XB0, CPU 1214C DC/DC/DC (S7-1200), RUN",
      "  Counters: not readable (CPU : Item not available)",
      "  Hint: the CPU has no S7 counters there: an S7-1200 or S7-1500 has no counter area at "
      "all (its counts live in data blocks): read them by value lines (* DB5.DBW4: Parts "
      "good;pcs;Int) and leave out Strt= and No=, which ask for the counter area; value lines "
      "are read without them. On an S7-300/400, check Strt= and No= against the CPU's counters",
      "  Note: the sensor reads an S7-1200 by value lines instead, from its data blocks and "
      "markers (see the profile below); leave out Strt= and No= in the sensor's parameters: "
      "value lines are read without them",
      "", "IP-Addr....: {ip}", "SPS-Rack...: 0", "SPS-Slot...: 1", "SPS-Type...: S7-1200",
      "SPS-ConTyp.: P"},
     0,
     10},
    {"Logo8",
     true,
     {"--accept-tsap", "0100/0200", "--no-identity", "0=7"},
     {"S7-300/400, rack 0, slot 2: refused (ISO : Bad PDU format, N ms)",
      "LOGO! 0BA7, TSAPs 10.00/20.00: refused (ISO : Bad PDU format, N ms)",
      "LOGO! 8, TSAPs 01.00/02.00: connected, PDU 480 bytes",
      "  CPU: no identity given (CPU : Item not available)", "  Counters: readable (Z0 holds 0007)",
      "LOGO! 8, TSAPs 03.00/02.00: refused (ISO : Bad PDU format, N ms)", "", "IP-Addr....: {ip}",
      "SPS-Rack...: 0", "SPS-Slot...: 0", "SPS-Type...: LOGO!", "SPS-Local..: 01.00",
      "SPS-Remote.: 02.00"},
     0,
     10},
    // A CPU in rack 1 is found by no way tried: the discovery says what to
    // try next.
    {"NoWayConnects",
     true,
     {"--accept-tsap", "0125"},
     {"LOGO! 8, TSAPs 03.00/02.00: refused (ISO : Bad PDU format, N ms)",
      "S7, rack 0, every other slot up to 31: refused (ISO : Bad PDU format)", "",
      "No way tried connects. The device answers on port 102 but refuses S7 connections in "
      "every slot of rack 0 and with the usual LOGO! TSAPs. Try next: a CPU in another rack "
      "(write SPS-Rack...: and SPS-Slot...: as the hardware configuration shows them and run "
      "--check), a LOGO! with TSAPs of its own (its server connection in LOGO!Soft Comfort "
      "names them: in LOGO!Soft Comfort, the server connection's TSAP under Remote Properties "
      "(Client) goes into SPS-Local..: (the sensor's side), the one under Local Properties "
      "(This Device) into SPS-Remote.: (e.g. 01.00 and 02.00); with the two the other way "
      "round, swap them), or fewer programs connected to the CPU at once; it may also be "
      "another kind of device."},
     1,
     10},
    // An S7-1200 gets a value line to adapt in place of counter lines.
    {"S7_1200ValueLineExample",
     true,
     {"--cpu", "s7-1200"},
     {"S7-1200/1500, rack 0, slot 1: connected, PDU 480 bytes",
      "  CPU: 6ES7 214-1AG40-0XB0, CPU 1214C DC/DC/DC (S7-1200), RUN",
      "  PLC clock: DD.MM.YY hh:mm",
      "  Note: the sensor reads an S7-1200 by value lines instead, from its data blocks and "
      "markers (see the profile below); leave out Strt= and No= in the sensor's parameters: "
      "value lines are read without them",
      "",
      "Profile head for this PLC (S7-1200/1500, rack 0, slot 1); put it at the top of a new "
      "profile, add \"Description: \" and a value line \"* <address>: <name>;<unit>;<type>\" per "
      "value:",
      "IP-Addr....: {ip}",
      "SPS-Rack...: 0",
      "SPS-Slot...: 1",
      "SPS-Type...: S7-1200",
      "Connection.: OP",
      "; An S7-1200 has no S7 counters: the sensor reads values from data blocks,",
      "; markers, inputs and outputs, one value line each. An example to adapt, read once",
      "; the \";\" before it is gone:",
      "; * DB1.DBW0: Parts good;pcs;Int",
      "; DB1 and byte 0 are placeholders: take the DB's number from TIA Portal and the byte",
      "; from the DB editor's Offset column, shown once \"Optimized block access\" is off",
      "; (the DB's properties, Attributes). The CPU must permit PUT/GET access (CPU",
      "; properties, Protection & Security, Connection mechanisms). Then run --check.",
      "; The sensor's parameters are then the profile's name alone: no Strt= or No=."},
     0,
     10},
    // A clock reply that spells no date is no clock, as the check says too.
    {"ClockNotSet",
     true,
     {plcsim::kClockUnset, "--accept-tsap", "0102", "0=5"},
     {"S7-300/400, rack 0, slot 2: connected, PDU 480 bytes",
      "  PLC clock: not given (the CPU refused it, or it is not set)",
      "  Counters: readable (Z0 holds 0005)"},
     0,
     10},
    // A PDU too small for one counter: read with the run's own limits, the
    // attempt ends at once instead of asking for no counter without end.
    {"PduTooSmall",
     true,
     {"--negotiate-pdu", "19"},
     {"S7-300/400, rack 0, slot 2: connected, PDU 19 bytes",
      "  Counters: not readable (CPU : total data exceeds the PDU size)",
      "  Hint: the negotiated PDU of 19 bytes holds no counter: the PLC or a gateway limits it "
      "too far",
      "", "SPS-Slot...: 2"},
     0,
     15},
    // The identity is asked last: a device that drops those requests still
    // shows its clock and counters.
    {"DropsIdentityRequests",
     true,
     {"--drop-identity", "--accept-tsap", "0102", "0=5"},
     {"S7-300/400, rack 0, slot 2: connected, PDU 480 bytes",
      "  CPU: no identity given (ISO : An error occurred during recv TCP : Connection timed out)",
      "  PLC clock: DD.MM.YY hh:mm", "  Counters: readable (Z0 holds 0005)", "", "SPS-Slot...: 2",
      "SPS-Type...: S7"},
     0,
     10},
    // A CPU in a slot no usual way tries is found all the same.
    {"CpuInSlotNine",
     true,
     {"--slot", "9", "0=0x0042"},
     {"S7-400, rack 0, slot 4: refused (ISO : Bad PDU format, N ms)",
      "LOGO! 8, TSAPs 03.00/02.00: refused (ISO : Bad PDU format, N ms)",
      "S7, rack 0, slot 9: connected, PDU 480 bytes",
      "  CPU: 6ES7 315-2EH14-0AB0, CPU 315-2 PN/DP (S7-300), RUN",
      "  Counters: readable (Z0 holds 0042)", "", "IP-Addr....: {ip}", "SPS-Rack...: 0",
      "SPS-Slot...: 9", "SPS-Type...: S7-300", "Connection.: OP"},
     0,
     10},
    // A device that takes TCP and never answers: no answer, never "refused",
    // and no slot scan that could only wait in vain.
    {"NeverAnswers",
     true,
     {"--silent"},
     {"S7-300/400, rack 0, slot 2: no answer (ISO : An error occurred during recv TCP : "
      "Connection timed out, N ms)",
      "LOGO! 8, TSAPs 03.00/02.00: no answer (ISO : An error occurred during recv TCP : "
      "Connection timed out, N ms)",
      "",
      "No way tried connects, and the device never answered a connection request: it takes "
      "TCP connections on port 102 but may be a CPU with no free connection left (close "
      "another program's connection to it, such as TIA Portal, STEP 7 or an HMI, or wait "
      "until the CPU drops it, then try again), or a device that is no S7 PLC."},
     1,
     40},
};

class DiscoverCommand : public ::testing::TestWithParam<size_t> {};

TEST_P(DiscoverCommand, ReportsEachWayAndAProfileHead) {
  const DiscoverCase& c = DiscoverCases[GetParam()];
  const std::string address = "127.0.8." + std::to_string(100 + GetParam());
  std::optional<ScopedSimulatedPlc> plc;
  if (c.PlcListens) plc.emplace(address, c.PlcOptions);

  ProcessResult result = RunSensorProcess({"--discover", address}, MakeTempDir());

  std::vector<std::string> lines;
  for (const std::string& line : c.Lines) lines.push_back(Replaced(line, "{ip}", address));
  ExpectLinesInOrder(result.Stdout, lines);
  EXPECT_EQ(result.ExitStatus, c.ExitStatus);
  EXPECT_EQ(result.Stderr, "");
  EXPECT_LT(result.Seconds, c.MaxSeconds);
}

INSTANTIATE_TEST_SUITE_P(Table, DiscoverCommand,
                         ::testing::Range<size_t>(0, std::size(DiscoverCases)),
                         [](const ::testing::TestParamInfo<size_t>& row) {
                           return std::string(DiscoverCases[row.param].Name);
                         });

TEST(SetupCommands, NeedTheirArguments) {
  const std::string dir = MakeTempDir();
  ProcessResult check = RunSensorProcess({"--check"}, dir);
  EXPECT_EQ(check.Stdout, "Usage: Vantrel --check PROFILE [PARAMETERS...]\r\n");
  EXPECT_EQ(check.ExitStatus, 3);
  ProcessResult discover = RunSensorProcess({"--discover"}, dir);
  EXPECT_EQ(discover.Stdout, "Usage: Vantrel --discover ADDRESS\r\n");
  EXPECT_EQ(discover.ExitStatus, 1);
  ProcessResult notAnAddress = RunSensorProcess({"--discover", "127.0.8.1234"}, dir);
  EXPECT_EQ(notAnAddress.Stdout,
            "\"127.0.8.1234\" is no IPv4 address (four numbers with dots, e.g. 192.168.0.10).\r\n");
  EXPECT_EQ(notAnAddress.ExitStatus, 1);
}

}  // namespace

namespace {

// A new user's profile with one mistyped key and a wrong slot, mended with
// the two commands alone: each run says what to change next.
TEST(SetupCommands, MistypedKeyAndWrongSlotAreFoundAndMended) {
  const std::string address = "127.0.8.90";
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "");
  const std::string head = "IP-Addr....: " + address + "\r\nSPS-Rack...: 0\r\n";
  const std::string tail =
      "SPS-Type...: S7-300\r\nDescription: Press 3\r\n* Z10: Parts good;pcs\r\n";
  WriteFile(dir + "/Press1.Prf", head + "SPS-Slott..: 3\r\n" + tail);
  ScopedSimulatedPlc plc(address, {"--accept-tsap", "0102", "10=1234"});
  const std::vector<std::string> check = {"--check", "Press1.Prf", "Strt=10,No=1"};

  ProcessResult first = RunSensorProcess(check, dir);
  ExpectLinesInOrder(first.Stdout, {"  line 3: unknown key \"SPS-Slott..:\": ignored; did you mean "
                                    "\"SPS-Slot...:\"?",
                                    "  SPS-Slot...: missing: the sensor run reports Error 1007"});
  EXPECT_EQ(first.ExitStatus, 3);

  WriteFile(dir + "/Press1.Prf", head + "SPS-Slot...: 3\r\n" + tail);
  ProcessResult second = RunSensorProcess(check, dir);
  EXPECT_NE(second.Stdout.find("run \"Vantrel --discover " + address + "\""), std::string::npos)
      << second.Stdout;
  EXPECT_EQ(second.ExitStatus, 3);

  ProcessResult discover = RunSensorProcess({"--discover", address}, dir);
  ExpectLinesInOrder(discover.Stdout, {"", "IP-Addr....: " + address, "SPS-Rack...: 0",
                                       "SPS-Slot...: 2", "SPS-Type...: S7-300"});
  EXPECT_EQ(discover.ExitStatus, 0);

  WriteFile(dir + "/Press1.Prf", head + "SPS-Slot...: 2\r\n" + tail);
  ProcessResult third = RunSensorProcess(check, dir);
  ExpectLinesInOrder(third.Stdout, {"  Z10 Parts good [pcs]: 04D2 = Int 1234, BCD none (a digit "
                                    "above 9); shown as Int (its counter line)",
                                    "Result: the sensor run reports its counters."});
  EXPECT_EQ(third.ExitStatus, 0);
}

}  // namespace

namespace {

// Notepad saves "Press1.Prf" as "Press1.Prf.txt" while file name extensions
// are hidden: the check names the file that is there.
TEST(SetupCommands, NamesTheProfileNotepadSavedWithTxt) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "");
  WriteFile(dir + "/Press1.Prf.txt", "IP-Addr....: 127.0.8.91\r\n");
  ProcessResult check = RunSensorProcess({"--check", "Press1.Prf", "Strt=10,No=2"}, dir);
  const std::string profile = HostPath(dir + "/Press1.Prf");
  ExpectLinesInOrder(check.Stdout,
                     {"Profile: " + profile + " not found",
                      "Hint: there is " + profile +
                          ".txt: Notepad added .txt; rename it (show file name extensions in "
                          "Explorer)",
                      "Result: the sensor run reports no counters."});
  EXPECT_EQ(check.ExitStatus, 3);
}

}  // namespace

namespace {

// A number that is no number stops the sensor run itself (exit status 1 and
// the reason on standard error); the check shows the line and that ending.
TEST(SetupCommands, ShowHowARunEndsOnACounterNumberThatIsNoNumber) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "");
  WriteFile(dir + "/Line1.Prf",
            "IP-Addr....: 127.0.8.92\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n* Z1O: Parts\r\n");
  ProcessResult check = RunSensorProcess({"--check", "Line1.Prf", "Strt=10,No=2"}, dir);
  const std::string failure =
      "conversion failure: Line1.Prf:4: counter number \"1O\" is not a whole number";
  ExpectLinesInOrder(
      check.Stdout,
      {"  line 4: counter number \"1O\" is no whole number: the sensor run stops on it",
       "What the host receives (Xml form):",
       "Result: the sensor run stops with exit status 1 and this on standard error: " + failure});
  EXPECT_EQ(check.ExitStatus, 3);
  EXPECT_EQ(check.Stderr, "Vantrel: " + failure + "\n");
}

}  // namespace

namespace {

// An address as some panels show it: the discovery reads its leading zeros
// as decimal, as the sensor does, and never as the library's octal.
TEST(SetupCommands, DiscoverReadsLeadingZerosAsDecimal) {
  ScopedSimulatedPlc plc("127.0.8.93", {});
  ProcessResult discover = RunSensorProcess({"--discover", "127.000.008.093"}, MakeTempDir());
  ExpectLinesInOrder(discover.Stdout, {"Vantrel 3.2 looks for the way to the PLC at 127.0.8.93 "
                                       "(127.000.008.093)",
                                       "S7-300/400, rack 0, slot 2: connected, PDU 480 bytes", "",
                                       "IP-Addr....: 127.0.8.93"});
  EXPECT_EQ(discover.ExitStatus, 0);
}

// Texts the library would read as 127.0.20.2, where a PLC listens: the
// discovery, like the sensor, hands over only four decimal parts.
TEST(SetupCommands, DiscoverReachesNoPlcThroughALenientAddress) {
  ScopedSimulatedPlc plc("127.0.20.2", {});
  for (const char* typo : {"127.0.5122", "127.0.012002", "127.0.20.2.", "2130711554"}) {
    SCOPED_TRACE(typo);
    ProcessResult discover = RunSensorProcess({"--discover", typo}, MakeTempDir());
    EXPECT_EQ(discover.Stdout, "\"" + std::string(typo) +
                                   "\" is no IPv4 address (four numbers with dots, e.g. "
                                   "192.168.0.10).\r\n");
    EXPECT_EQ(discover.ExitStatus, 1);
  }
}

// A Vantrel.ini whose Output line the run does not recognise leaves the Xml
// form; the check names the file, and says nothing of it when a line is read.
TEST(SetupCommands, CheckNamesAVantrelIniWithoutOutputLine) {
  const struct {
    const char* Installation;
    std::string FormLine;
  } cases[] = {
      {"Outptu=Plugin\r\n",
       "Output form: Xml (the default: {dir}/Vantrel.ini holds no Output= line)"},
      {"", "Output form: Xml (the default: {dir}/Vantrel.ini holds no Output= line)"},
      {"output = Xml\r\n", "Output form: Xml (from Vantrel.ini in the sensor directory)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Installation);
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/Vantrel.ini", c.Installation);
    WriteFile(dir + "/Line1.Prf", Replaced(Replaced(Press3, "{ip}", "127.0.8.94"), "{slot}", "2"));
    ProcessResult check = RunSensorProcess({"--check", "Line1.Prf", "Strt=10,No=1"}, dir);
    ExpectLinesInOrder(check.Stdout, {Replaced(c.FormLine, "{dir}/", HostPath(dir + "/"))});
  }
}

}  // namespace

namespace {

// In the Plugin form the host reads a state from the exit status: the check
// names it as the run ends, and its verdict follows it.
TEST(SetupCommands, CheckNamesThePluginStateTheRunEndsIn) {
  struct Row {
    const char* Address;
    const char* Slot;
    bool PlcListens;
    const char* State;
    const char* Result;  // "{failure}" what the run writes to standard error
    int ExitStatus;
    int RunExitStatus;
    const char* Limit;  // after Z10's type word
    const char* Judgement;
  };
  const Row rows[] = {
      {"127.0.8.94", "2", true, "The host reads the state OK (exit status 0)",
       "Result: the sensor run reports its counters.", 0, 0, "", ""},
      {"127.0.8.95", "2", false, "The host reads the state CRITICAL (exit status 2)",
       "Result: the sensor run reports no counters.", 3, 2, "", ""},
      {"127.0.8.96", "x", true, "The host reads the state UNKNOWN (exit status 3)",
       "Result: the sensor run stops with exit status 3 and this on standard error: {failure}", 3,
       3, "", ""},
      // An alarm reports the counters all the same; the check exits as the
      // host reads the run.
      {"127.0.8.99", "2", true, "The host reads the state WARNING (exit status 1)",
       "Result: the sensor run reports its counters, judged WARNING.", 1, 1,
       " warn=100:", "Judgement: Z10 Parts good = 17 pcs (warn 100:)\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Address);
    const std::string dir = MakeTempDir();
    WriteFile(dir + "/Vantrel.ini", "Output=Plugin\r\n");
    WriteFile(dir + "/Line1.Prf",
              Replaced(Replaced(Replaced(Press3, ";pcs;Bcd", ";pcs;Bcd" + std::string(row.Limit)),
                                "{ip}", row.Address),
                       "{slot}", row.Slot));
    std::optional<ScopedSimulatedPlc> plc;
    if (row.PlcListens) plc.emplace(row.Address, std::vector<std::string>{"10=0x0017"});
    ProcessResult check = RunSensorProcess({"--check", "Line1.Prf", "Strt=10,No=1"}, dir);
    ProcessResult run = RunSensorProcess({"Line1.Prf", "Strt=10,No=1"}, dir);
    const std::string failure = Replaced(Replaced(run.Stderr, "Vantrel: ", ""), "\n", "");
    const std::string ending =
        row.Judgement + std::string("What the host receives (Plugin form):\r\n") + run.Stdout +
        row.State + "\r\n" + Replaced(row.Result, "{failure}", failure) + "\r\n";
    ASSERT_GE(check.Stdout.size(), ending.size()) << check.Stdout;
    EXPECT_EQ(check.Stdout.substr(check.Stdout.size() - ending.size()), ending);
    EXPECT_EQ(check.ExitStatus, row.ExitStatus);
    EXPECT_EQ(run.ExitStatus, row.RunExitStatus);
  }
}

}  // namespace

namespace {

// A profile asks for the CPU's state only where the CPU gives it, as its
// state list: else every run would fail on it.
TEST(SetupCommands, DiscoverAsksForTheStateOnlyWhereTheCpuGivesIt) {
  const std::string address = "127.0.8.98";
  const std::pair<std::vector<std::string>, bool> rows[] = {
      {{}, true},
      {{plcsim::kNoStateList}, false},
      {{plcsim::kStateList, "id:0124"}, false},
      {{plcsim::kStateList, "records:0"}, false},
  };
  for (const auto& [fault, given] : rows) {
    SCOPED_TRACE(testing::PrintToString(fault));
    std::vector<std::string> options = {"0=0x0042"};
    options.insert(options.end(), fault.begin(), fault.end());
    ScopedSimulatedPlc plc(address, options);
    ProcessResult discover = RunSensorProcess({"--discover", address}, MakeTempDir());
    EXPECT_EQ(discover.ExitStatus, 0);
    EXPECT_EQ(discover.Stdout.find("\r\nCPU-State..: RUN\r\n") != std::string::npos, given)
        << discover.Stdout;
    // PRTG takes the lookup only for a channel made after it is loaded.
    EXPECT_EQ(discover.Stdout.find("; For PRTG: load the lookup vantrel.cpustate.ovl") !=
                  std::string::npos,
              given)
        << discover.Stdout;
    if (given) {
      ExpectLinesInOrder(discover.Stdout, {"; choose vantrel.cpustate as the Value Lookup in the "
                                           "channel's settings.",
                                           "CPU-State..: RUN"});
    }
    ExpectLinesInOrder(discover.Stdout, {"Connection.: OP",
                                         "; * Z0: Parts good;pcs;Int "
                                         "warn=~:190 crit=~:200"});
  }
}

// What discover prints for an S7-1200 is a profile: with the example line
// taken in, the check reads the value it names.
TEST(SetupCommands, DiscoveredProfileOfAnS7_1200ReadsItsExampleValue) {
  const std::string address = "127.0.8.97";
  ScopedSimulatedPlc plc(address, {"--cpu", "s7-1200", "--set", "DB1.DBW0=42"});
  const std::string dir = MakeTempDir();
  ProcessResult discover = RunSensorProcess({"--discover", address}, dir);
  ASSERT_EQ(discover.ExitStatus, 0) << discover.Stdout;
  const std::string text = discover.Stdout;
  size_t head = text.find("\r\nIP-Addr....: ");
  ASSERT_NE(head, std::string::npos) << text;
  std::string profile = text.substr(head + 2);
  WriteFile(dir + "/Vantrel.ini", "");
  // The comment mark deleted and nothing else, or with its blank.
  for (const char* uncommented : {" * DB1.DBW0:", "* DB1.DBW0:"}) {
    SCOPED_TRACE(uncommented);
    WriteFile(dir + "/Press4.Prf", Replaced(profile, "; * DB1.DBW0:", uncommented));
    ProcessResult check = RunSensorProcess({"--check", "Press4.Prf"}, dir);
    ExpectLinesInOrder(check.Stdout, {"CPU state: RUN (8), the profile asks for RUN: as asked; "
                                      "the host gets channel CPU state = 8",
                                      "  DB1.DBW0 Parts good [pcs]: 002A = Int 42",
                                      "Result: the sensor run reports its values."});
    EXPECT_EQ(check.ExitStatus, 0);
    ProcessResult run = RunSensorProcess({"Press4.Prf"}, dir);
    EXPECT_NE(run.Stdout.find("<Channel>DB1.DBW0: Parts good</Channel>"), std::string::npos)
        << run.Stdout;
  }
}

}  // namespace

namespace {

// A Statistic host takes ten channels: the check counts the CPU state among
// them and names the line its host never gets.
TEST(SetupCommands, CheckNamesTheChannelsAStatisticHostDoesNotGet) {
  const std::string address = "127.0.9.90";
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", "Output=Statistic\r\n");
  std::string profile =
      "IP-Addr....: " + address + "\r\nSPS-Rack...: 0\r\nSPS-Slot...: 1\r\nCPU-State..: RUN\r\n";
  for (int i = 0; i < 10; ++i) {
    profile += "* MW" + std::to_string(2 * i) + ": V" + std::to_string(i + 1) + "\r\n";
  }
  WriteFile(dir + "/Line1.Prf", profile);
  ScopedSimulatedPlc plc(address, {"--cpu", "s7-1200"});
  ProcessResult check = RunSensorProcess({"--check", "Line1.Prf"}, dir);
  ExpectLinesInOrder(
      check.Stdout,
      {"  11 channels (10 value lines and the CPU state): the Statistic form shows the CPU state "
       "and the first 9 others; its host does not get the rest, which the summary line names",
       "Judgement: the Statistic form carries no status: the host gets the values and the CPU "
       "state's number, not the sensor's verdicts",
       "Not shown: the Statistic form takes 10 channels, the CPU state always among them; its "
       "host does not get MW18 V10 (the summary line names them)",
       "What the host receives (Statistic form):", "Message.CPU_state: CPU state (#)",
       "Statistic.CPU_state: 8", "",
       "# (SPS) : 10 Values; 1 channel not shown (the Statistic form takes 10): MW18",
       "Result: the sensor run reports its values."});
  EXPECT_EQ(check.ExitStatus, 0);
  EXPECT_EQ(check.Stderr, "");
}

}  // namespace
