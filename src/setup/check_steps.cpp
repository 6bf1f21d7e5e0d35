#include "setup/check_steps.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "base/text_file.h"
#include "platform/platform.h"
#include "plc/counter_acquisition.h"
#include "plc/cpu_state.h"
#include "plc/plc_address.h"
#include "plc/plc_connection.h"
#include "plc/read_plan.h"
#include "plc/value_acquisition.h"
#include "plc/value_decoding.h"
#include "profile/limits.h"
#include "profile/profile_reader.h"
#include "profile/value_line.h"
#include "report/result_output.h"
#include "run/run_driver.h"
#include "run/starting_path.h"
#include "setup/cpu_identity.h"
#include "setup/plc_hints.h"
#include "setup/profile_check.h"
#include "setup/prtg_view.h"

namespace {

// As long as the sensor's own connect waits on a silent port.
constexpr int PortTestLimitMs = ConnectLimitMs;
// The identity is no step of the run: a device slow to give it costs little.
constexpr int IdentityReplyLimitMs = 2000;

void Say(const std::string& line) { WriteConsoleLine(line); }
void Hint(const std::string& text) {
  if (!text.empty()) Say("Hint: " + text);
}

const char* FlavourName(OutputFlavour flavour) {
  switch (flavour) {
    case OutputFlavour::Xml:
      return "Xml";
    case OutputFlavour::Statistic:
      return "Statistic";
    case OutputFlavour::ConText:
      return "ConText";
    default:
      return "Plugin";
  }
}

std::string Milliseconds(long long since) {
  return Decimal(MonotonicMilliseconds() - since) + " ms";
}

// The profile's text with LF line ends, as the encoding and the findings
// need it.
std::string ProfileContent(const std::string& path) {
  TextFile file;
  OpenTextFile(file, path);
  std::string content;
  std::string line;
  while (ReadTextLine(file, line)) content += line + "\n";
  return content;
}

// Read as the run will read it: with value lines, counters only for a
// window the command line names.
bool ProfileHasValueLines(const std::string& path) {
  std::vector<std::string> lines = ProfileTextLines(ProfileContent(path));
  return std::any_of(lines.begin(), lines.end(), IsValueLine);
}

// Where the working directory is no sensor directory, a PRTG path file
// decides when there is one; the fixed directory serves only without it.
bool FoundThroughPrtgPathFile(const RunState& state) {
  std::string prtgPathFile = PrtgPathFile();
  return state.StartingPath != state.WorkingDir && !prtgPathFile.empty() &&
         FileExists(prtgPathFile);
}

void ExplainFlavour(const RunState& state) {
  std::string source = "from Vantrel.ini in the sensor directory";
  if (state.NamedAsPlugin) {
    source = "the program's name begins with check_";
  } else if (FoundThroughPrtgPathFile(state)) {
    source = "the default where the sensor directory is found through C:\\Prtg_Path.Txt";
  } else if (std::string value; !LastOutputSetting(state.StartingPath, PathSeparator(), value)) {
    // An admin who wrote a form there would otherwise never learn that it
    // was not read.
    source = "the default: " + state.StartingPath + PathSeparator() + InstallationFileName +
             " holds no Output= line";
  }
  Say(std::string("Output form: ") + FlavourName(state.Flavour) + " (" + source + ")");
}

// The words of the command line that a sensor run quietly reads otherwise
// than their writer meant.
void ExplainParameterTypos(const std::vector<std::string>& parameters) {
  for (size_t i = 1; i < parameters.size(); ++i) {
    const std::string& text = parameters[i];
    std::string lower = Lowered(text);
    if (Contains(lower, "strt=") && !Contains(text, "Strt=")) {
      Say("Parameter \"" + text +
          "\": keywords are case-sensitive; write Strt= (the window "
          "starts at 0 otherwise)");
    }
    if (Contains(lower, ",no=") && !Contains(text, ",No=")) {
      Say("Parameter \"" + text +
          "\": keywords are case-sensitive; write ,No= (4 counters "
          "otherwise)");
    }
    if (StartsWith(lower, "host=") && !StartsWith(text, "Host=")) {
      Say("Parameter \"" + text +
          "\": keywords are case-sensitive; write Host= (the profile's address is used "
          "otherwise)");
    }
    if (StartsWith(lower, "no=")) {
      Say("Parameter \"" + text +
          "\": a blank splits the window word; write Strt=10,No=2 "
          "without blanks (4 counters otherwise)");
    }
    for (const char* type : {",int", ",bcd"}) {
      size_t at = lower.find(type);
      if (at == std::string::npos) continue;
      std::string exact = text.substr(at, 4);
      if (exact != ",Int" && exact != ",Bcd") {
        Say("Parameter \"" + text + "\": \"" + exact + "\" is not read; write ,Int or ,Bcd");
      }
    }
  }
}

// After the run, on a connection of its own: the run never asks for the
// identity, so a device that drops or delays these requests must not change
// what the check predicts, only add a note.
void ExplainIdentity(RunState& state) {
  state.PlcClient = Cli_Create();
  int replyLimit = IdentityReplyLimitMs;
  Cli_SetParam(state.PlcClient, p_i32_RecvTimeout, &replyLimit);
  CpuIdentity identity;
  identity.Result = ConnectOnce(state);
  if (identity.Result == 0) {
    identity = ReadCpuIdentity(state.PlcClient);
    Cli_Disconnect(state.PlcClient);
  }
  Cli_Destroy(&state.PlcClient);
  Say("CPU: " + IdentityText(identity));
  if (identity.Result != 0) {
    Say("Note: the sensor run does not ask who the CPU is; this changes nothing for it");
    return;
  }
  if (CpuModeState(identity.Mode) == "STOP") {
    Say("Note: a CPU in STOP does not count");
  }
  // A run of value lines alone never asks for counters.
  if ((identity.Family == "S7-1200" || identity.Family == "S7-1500") && ReadsCounterWindow(state)) {
    Say("Note: an " + identity.Family +
        " has no S7 counters; its counters live in data blocks, read by value lines: leave out "
        "Strt= and No=, value lines are read without them");
  }
}

const char* PluginStateName(int exitStatus) {
  switch (exitStatus) {
    case 0:
      return "OK";
    case 1:
      return "WARNING";
    case 2:
      return "CRITICAL";
    default:
      return "UNKNOWN";
  }
}

// What a run reports: its counters, the values of its value lines, or both;
// and how the sensor judges them.
std::string VerdictText(const RunState& state, bool reported) {
  std::string what = "counters";
  if (!state.ValueLines.empty()) {
    what = ReadsCounterWindow(state) ? "counters and values" : "values";
  }
  if (reported) {
    return "Result: the sensor run reports its " + what +
           (state.AlarmLevel == LevelOk
                ? std::string()
                : std::string(", judged ") + PluginStateName(state.AlarmLevel)) +
           ".";
  }
  return "Result: the sensor run reports no " +
         (what == "counters and values" ? std::string("counters and no values") : what) + ".";
}

int Negotiated(const RunState& state) { return ReadPduLength(state.PlcClient); }

std::string WidthText(const ValueLine& value) {
  if (value.Area == ValueArea::Timer) return "timer " + Decimal(value.Byte / 2) + ", a word";
  if (value.Bit >= 0) return "bit " + Decimal(value.Bit) + " of byte " + Decimal(value.Byte);
  const char* width = value.Width == 1   ? "byte"
                      : value.Width == 2 ? "word (2 bytes)"
                      : value.Width == 4 ? "double word (4 bytes)"
                                         : "8 bytes";
  return std::string(width) + " at byte " + Decimal(value.Byte);
}

std::string DefaultTypeReason(const ValueLine& value) {
  if (value.Area == ValueArea::Timer) return " (no type written: the default for a timer)";
  const char* width = value.Bit >= 0     ? "a bit"
                      : value.Width == 1 ? "a byte"
                      : value.Width == 2 ? "a word"
                                         : "a double word";
  return std::string(" (no type written: the default for ") + width + ")";
}

// "DB5.DBW4 Parts good [pcs]", as the counters are named.
std::string ValueLabel(const ValueLine& value) {
  std::string label = value.Address;
  if (!Trimmed(value.Name).empty()) label += " " + Trimmed(value.Name);
  if (!value.Unit.empty()) label += " [" + value.Unit + "]";
  return label;
}

// "DB5.DBW4, DB5.DBD8 and DB5.DBX0.3": every value of the failed value's
// area or block whose item the CPU refused, in profile order.
std::string RefusedValuesText(const RunState& state) {
  const ValueLine& named = state.ValueLines[state.FailedValueLine];
  std::vector<std::string> addresses;
  for (size_t index : state.RefusedValueLines) {
    const ValueLine& value = state.ValueLines[index];
    if (value.Area == named.Area && value.Block == named.Block) addresses.push_back(value.Address);
  }
  return addresses.empty() ? named.Address : ListText(addresses, "and");
}

// "; warn ~:190 and crit ~:200: WARNING: above 190" after a line with limits.
std::string JudgementText(const ChannelLimits& limits, const std::string& value) {
  if (!HasLimits(limits)) return "";
  std::vector<std::string> ranges;
  if (!limits.Warn.Text.empty()) ranges.push_back("warn " + limits.Warn.Text);
  if (!limits.Crit.Text.empty()) ranges.push_back("crit " + limits.Crit.Text);
  std::string text = "; " + ListText(ranges, "and") + ": ";
  switch (JudgedLevel(limits, value)) {
    case LevelCritical:
      return text + "CRITICAL: " + BreachText(limits.Crit, value);
    case LevelWarning:
      return text + "WARNING: " + BreachText(limits.Warn, value);
    default:
      return text + "within";
  }
}

bool ProfileHasLimits(const RunState& state) {
  bool any = std::any_of(state.ValueLines.begin(), state.ValueLines.end(),
                         [](const ValueLine& value) { return HasLimits(value.Limits); });
  for (int32_t i = 0; i < state.Count && i < CounterTableSlots; ++i) {
    any = any || HasLimits(state.CounterLimits[static_cast<size_t>(i)]);
  }
  return any;
}

// PRTG's own limits and lookup decide each channel's state; the sensor's
// <Warning> adds the Warning state, which Down outranks.
void ExplainPrtgJudgement(const RunState& state, bool limits) {
  std::vector<std::string> lines;
  for (const WrittenChannel& channel : state.Channels) {
    std::string text = PrtgChannelText(state, channel);
    if (!text.empty()) lines.push_back("  " + text);
  }
  std::vector<std::string> sources;
  if (limits) sources.push_back("its own limits as this run hands them over");
  if (state.CpuStateLineGiven) sources.push_back(std::string("the lookup ") + CpuStateLookup);
  Say("In PRTG, channel by channel (" + ListText(sources, "and") + "):");
  for (const std::string& line : lines) Say(line);
  Say(std::string("Judgement: PRTG shows the sensor ") + PrtgStateName(PrtgSensorLevel(state)) +
      (state.Alarms.empty() ? "" : "; its message names " + ListText(state.Alarms, "and")));
  if (state.CpuStateLineGiven) {
    Say(std::string("Note: a CPU state channel made before the lookup was loaded shows a bare "
                    "number and no state of its own: choose ") +
        CpuStateLookup + " as its Value Lookup in the channel's settings");
  }
  if (limits) {
    Say("Note: PRTG keeps the limits it read when it created a channel: change them in the "
        "channel's settings too, or the sensor alone judges the new ones");
  }
}

// What the host makes of the limits and the CPU's state, form by form.
void ExplainJudgement(const RunState& state) {
  bool limits = ProfileHasLimits(state);
  if (!limits && !state.CpuStateLineGiven) return;
  if (state.Flavour == OutputFlavour::Statistic || state.Flavour == OutputFlavour::ConText) {
    Say(std::string("Judgement: the ") + FlavourName(state.Flavour) +
        " form carries no status: the host gets the values" +
        (state.CpuStateLineGiven ? " and the CPU state's number" : "") +
        ", not the sensor's verdicts");
    return;
  }
  if (state.ErrorReported) return;
  if (state.Flavour == OutputFlavour::Xml) {
    ExplainPrtgJudgement(state, limits);
    return;
  }
  Say(state.Alarms.empty() ? std::string("Judgement: no alarm")
                           : "Judgement: " + ListText(state.Alarms, "and"));
}

// The channels a form had no room for: the summary names them, the host
// never gets them.
void ExplainChannelsNotShown(const RunState& state) {
  std::vector<std::string> labels;
  for (const WrittenChannel& channel : state.Channels) {
    if (!channel.Shown) labels.push_back(ChannelLabel(channel.Name));
  }
  if (labels.empty()) return;
  Say("Not shown: the Statistic form takes " + Decimal(StatisticChannelLimit) + " channels" +
      (state.CpuStateLineGiven ? ", the CPU state always among them" : "") +
      "; its host does not get " + ListText(labels, "and") + " (the summary line names them)");
}

// The check's exit status, for a script that runs it before it enables a
// service: the Monitoring Plugins' states of the run it checks, and 3 for a
// run that reports nothing, whatever the form.
int CheckExitStatus(const RunState& state, bool reported) {
  return reported ? state.AlarmLevel : CheckSetupBroken;
}

void SayPluginState(const RunState& state) {
  Say(std::string("The host reads the state ") + PluginStateName(state.ExitStatus) +
      " (exit status " + Decimal(state.ExitStatus) + ")");
}

}  // namespace

void RunCheck(RunState& state, const std::vector<std::string>& parameters) {
  if (parameters.empty()) {
    Say("Usage: " + state.ProgramName + " --check PROFILE [PARAMETERS...]");
    state.ExitStatus = CheckSetupBroken;
    return;
  }
  state.Checking = true;
  std::string words;
  for (const std::string& parameter : parameters) words += " " + parameter;
  Say(state.ProgramName + " " + state.Version + " checks the sensor run \"" + Trimmed(words) +
      "\"");
  HoldOutputLines();
  RunSensor(state, parameters);
  std::string hostOutput = ReleaseHeldOutputLines();
  bool reported = RunReportsCounters(state);
  if (state.CheckConnected) ExplainIdentity(state);
  ExplainJudgement(state);
  ExplainChannelsNotShown(state);
  Say(std::string("What the host receives (") + FlavourName(state.Flavour) + " form):");
  WriteConsoleText(hostOutput);
  if (state.Flavour == OutputFlavour::Plugin) SayPluginState(state);
  Say(VerdictText(state, reported));
  state.ExitStatus = CheckExitStatus(state, reported);
}

void EndCheckAfterFailure(RunState& state, const std::string& failure) {
  std::string hostOutput = ReleaseHeldOutputLines();
  Say(std::string("What the host receives (") + FlavourName(state.Flavour) + " form):");
  WriteConsoleText(hostOutput);
  // A Monitoring Plugins host reads the state, so the run exits with it.
  int exitStatus = 1;
  if (state.Flavour == OutputFlavour::Plugin) {
    SayPluginState(state);
    exitStatus = state.ExitStatus;
  }
  Say("Result: the sensor run stops with exit status " + Decimal(exitStatus) +
      " and this on standard error: " + failure);
}

void ExplainSensorDirectory(RunState& state, bool found) {
  if (!state.Checking) return;
  std::string fixed = FixedSensorDirectory();
  if (found) {
    std::string why = "the working directory, which holds Vantrel.ini";
    if (FoundThroughPrtgPathFile(state)) {
      why =
          "below the folder named in the last line of C:\\Prtg_Path.Txt; the working "
          "directory " +
          state.WorkingDir + " holds no Vantrel.ini";
    } else if (state.StartingPath != state.WorkingDir) {
      why = "the fixed sensor directory; the working directory " + state.WorkingDir +
            " holds no Vantrel.ini";
    }
    Say("Sensor directory: " + state.StartingPath + " (" + why + ")");
    ExplainFlavour(state);
    return;
  }
  Say("Sensor directory: not found");
  char separator = PathSeparator();
  std::string found2;
  int search = SearchPrtgSensorDirectory(state.WorkingDir, PrtgPathFile(), separator, found2);
  // The run read a Vantrel.ini only where it found one.
  if (IsSensorDirectory(state.WorkingDir, separator) ||
      FixedDirectoryServes(search, fixed, separator)) {
    Hint(
        "the Output line of Vantrel.ini names no form: write Output=Xml, Output=Statistic, "
        "Output=ConText or Output=Plugin");
    return;
  }
  for (const std::string& folder : {state.WorkingDir, fixed}) {
    std::string saved = folder + separator + InstallationFileName + ".txt";
    if (!folder.empty() && FileExists(saved)) {
      Hint("there is " + saved +
           ": Notepad added .txt; rename it (show file name extensions in Explorer)");
      return;
    }
  }
  if (search == NoPrtgPathFile) {
    Hint("no Vantrel.ini in the working directory " + state.WorkingDir +
         (fixed.empty() ? std::string() : " nor in " + fixed) +
         ": put Vantrel.ini beside the profiles, or start the sensor in their folder");
  } else {
    std::string beside;
    if (!fixed.empty()) {
      beside = IsSensorDirectory(fixed, separator)
                   ? "; the Vantrel.ini in " + fixed + " serves only without C:\\Prtg_Path.Txt"
                   : "; nor is there a Vantrel.ini beside the program in " + fixed +
                         " (it would serve without C:\\Prtg_Path.Txt)";
    }
    Hint(
        "C:\\Prtg_Path.Txt's last line must name PRTG's folder (e.g. C:\\Program Files "
        "(x86)\\PRTG Network Monitor) with Custom Sensors\\EXEXML\\Vantrel.ini below it" +
        beside);
  }
}

void ExplainMissingProfile(RunState& state) {
  if (!state.Checking) return;
  Say("Profile: " + state.ProfilePath + " not found");
  if (FileExists(state.ProfilePath + ".txt")) {
    Hint("there is " + state.ProfilePath +
         ".txt: Notepad added .txt; rename it (show file name extensions in Explorer)");
  } else {
    Hint("the profile must lie in the sensor directory, under exactly this name");
  }
}

void ExplainCounterWindow(RunState& state, const std::vector<std::string>& parameters) {
  if (!state.Checking) return;
  std::string text = "Counter window: ";
  if (!state.WindowGiven && ProfileHasValueLines(state.ProfilePath)) {
    text +=
        "none: the command line names none (Strt= or ,No=) and the profile has value "
        "lines, so the counter area is not asked for (an S7-1200/1500 has none)";
  } else if (state.Count <= 0) {
    // The read of no counter fails: that outcome is shown where it happens.
    text += "no counters (No=" + Decimal(state.Count) + "); write ,No= and 1 to " +
            Decimal(MaxCounters);
  } else {
    std::string override = TypeOverride(state.ParamLine);
    text += "Z" + Decimal(state.Start) + " to Z" +
            Decimal(static_cast<long long>(state.Start) + state.Count - 1) + " (" +
            Decimal(state.Count) + " counter" + (state.Count == 1 ? "" : "s") + ")" +
            (override.empty() ? ", each decoded as its counter line says"
                              : ", every counter decoded as " + override);
  }
  Say(text);
  if (state.Count == MaxCounters && Contains(state.ParamLine, ",No=")) {
    Say("  at most " + Decimal(MaxCounters) + " counters are read in one run");
  }
  ExplainParameterTypos(parameters);
  // An empty one is named with the address it leaves missing.
  if (state.HostGiven && !state.HostParameter.empty()) {
    Say("Host=" + state.HostParameter + ": the PLC for this run");
  }
  if (Contains(state.ParamLine, "Profiler.Prf")) {
    Say("Trace: a sensor run writes Profiler.Trc in the sensor directory; a check does not");
  }
}

void ExplainProfile(RunState& state) {
  if (!state.Checking) return;
  std::string content = ProfileContent(state.ProfilePath);
  Say("Profile: " + state.ProfilePath + ", " + ProfileEncoding(content));
  for (const std::string& finding : ProfileFindings(content, state)) Say("  " + finding);
}

void ExplainPlcAddress(RunState& state, bool resolved) {
  if (!state.Checking) return;
  std::string address = Trimmed(state.PlcAddress);
  if (!resolved) {
    Say("PLC address: the host name " + Trimmed(state.HostParameter) + " does not resolve");
    Hint(
        "check the name (the PRTG device's address), or this machine's DNS or hosts file; "
        "an IPv4 address works without either");
    return;
  }
  std::string source = state.HostGiven ? "from Host=" : "from the profile";
  if (!state.HostName.empty()) source = "Host=" + state.HostName + " resolves to it";
  // Leading zeros are read as decimal, not as the library's octal.
  std::string written = Trimmed(state.IpAddr);
  if (state.HostName.empty() && written != address) source += ", written " + written;
  Say("PLC address: " + address + " (" + source + ")");
  long long start = MonotonicMilliseconds();
  // The connection hands the library nothing else; a lenient parser here
  // would test another device's port.
  PortAnswer answer = IsIpv4Address(address) ? TestTcpPort(address, S7Port, PortTestLimitMs)
                                             : PortAnswer::NoAddress;
  switch (answer) {
    case PortAnswer::Accepted:
      Say("Port 102: accepts connections (" + Milliseconds(start) + ")");
      break;
    case PortAnswer::Refused:
      Say("Port 102: refused (" + Milliseconds(start) + ")");
      Hint("nothing listens on port 102 at " + address +
           ": check the address, and that the device is an S7 PLC or a LOGO! with its "
           "Ethernet interface on; a firewall may reject the connection too");
      break;
    case PortAnswer::Silent:
      Say("Port 102: no answer within " + Decimal(PortTestLimitMs) + " ms");
      Hint("nothing answers at " + address +
           ": a firewall drops the connection (port 102/TCP must be open; ping is not "
           "needed), the device is off, or no device has this address");
      break;
    case PortAnswer::HostUnreachable:
    case PortAnswer::NetworkUnreachable:
      Say("Port 102: " + PortAnswerText(answer) + " (" + Milliseconds(start) + ")");
      Hint(UnreachableHint(address));
      break;
    case PortAnswer::NoAddress:
      Say("Port 102: not tested; \"" + address + "\" is no IPv4 address");
      break;
  }
  if (IsLogo(state)) {
    int local = ParseTsap(TsapDigits(state.SpsLocal));
    int remote = ParseTsap(TsapDigits(state.SpsRemote));
    Say("Connecting to a LOGO!: local TSAP " + TsapText(local) + ", remote TSAP " +
        TsapText(remote));
  } else {
    int remote = RackSlotTsap(state.ConnectionType, state.Rack, state.Slot);
    // A PG, the default, is named only where a line asks for it; a type
    // the library has no name for only by its TSAP.
    bool named =
        state.ConnectionLineGiven || state.ConnectionType == 2 || state.ConnectionType == 3;
    std::string type = named ? std::string(" as ") + ConnectionTypeText(state.ConnectionType) : "";
    Say("Connecting by rack " + Decimal(state.Rack) + ", slot " + Decimal(state.Slot) + type +
        ": local TSAP 01.00, remote TSAP " + TsapText(remote) +
        " (a failed connect is tried once more after 2 s)");
  }
  state.StepStartMs = MonotonicMilliseconds();
}

void ExplainConnection(RunState& state, bool connected) {
  if (!state.Checking) return;
  if (!connected) {
    // A name that did not resolve was explained with the address.
    if (state.LastResult == 0) return;
    Say("Connection: failed after " + Milliseconds(state.StepStartMs) + ": " +
        LibraryText(state.LastResult));
    Hint(ConnectHint(state.LastResult, IsLogo(state), Trimmed(state.PlcAddress)));
    return;
  }
  state.CheckConnected = true;
  int requested = 0;
  int negotiated = 0;
  Cli_GetPduLength(state.PlcClient, &requested, &negotiated);
  int perReply = CountersPerReply(ReadPduLength(state.PlcClient));
  std::string text =
      "Connected in " + Milliseconds(state.StepStartMs) + "; PDU " + Decimal(negotiated) +
      " bytes" +
      (negotiated > LargestLibraryPdu
           ? " (reads take at most " + Decimal(LargestLibraryPdu) + ", the most the library takes)"
           : "") +
      ": ";
  if (!ReadsCounterWindow(state)) {
    // The read plan, next, says what this PDU holds of the values.
    Say(text.substr(0, text.size() - 2));
  } else if (perReply <= 0) {
    Say(text + "too small for one counter");
    Hint("the PLC or a gateway limits the PDU below 20 bytes; no counter can be read");
  } else {
    long long requests = state.Count > 0 ? (state.Count + perReply - 1) / perReply : 0;
    Say(text + Decimal(perReply) + " counters per request, " + Decimal(requests) + " request" +
        (requests == 1 ? "" : "s") + " for this window");
  }
}

void ExplainClock(RunState& state, bool read) {
  if (!state.Checking) return;
  if (IsLogo(state)) {
    Say("PLC clock: not read from a LOGO!");
    return;
  }
  if (!read) {
    Say("PLC clock: the read failed at the link: " + LibraryText(state.LastResult));
    if (static_cast<unsigned>(state.LastResult) == errIsoInvalidPDU) {
      Hint(ReadHint(state.LastResult, 0));
    } else {
      Hint(
          "the PLC accepted the connection but dropped the first request: it may allow no "
          "further connection, or it is no S7 CPU");
    }
    return;
  }
  double here = ClockValue(LocalDateAndTime());
  if (state.PlcClock == 0.0) {
    Say("PLC clock: not given (the CPU refused it, or it is not set); this machine: " +
        ClockText(here));
    return;
  }
  long long minutes = std::llround(std::fabs(state.PlcClock - here) * 24 * 60);
  Say("PLC clock: " + ClockText(state.PlcClock) + "; this machine: " + ClockText(here) + " (" +
      (minutes == 0 ? std::string("the same minute") : Decimal(minutes) + " min apart") + ")");
}

void ExplainCpuState(RunState& state, bool read) {
  if (!state.Checking || !state.CpuStateLineGiven) return;
  if (!read) {
    Say("CPU state: the read failed: " + LibraryText(state.LastResult));
    Hint(CpuStateReadHint(state.LastResult));
    return;
  }
  std::string name = CpuModeName(state.CpuMode);
  std::string alarm = CpuStateAlarm(state);
  // The lookup judges the number whatever the profile asks; the sensor's
  // own warning makes it Warning at least.
  int prtg = std::max(PrtgLookupLevel(CpuStateNumber(state.CpuMode)),
                      alarm.empty() ? LevelOk : LevelWarning);
  std::string host;
  if (!alarm.empty()) {
    host = std::string(", CRITICAL in the Plugin form, ") + PrtgStateName(prtg) + " in PRTG";
  } else if (prtg != LevelOk) {
    host = std::string(", ") + PrtgStateName(prtg) + " in PRTG all the same";
  }
  if (prtg == LevelCritical) host += std::string(" (by the lookup ") + CpuStateLookup + ")";
  Say("CPU state: " + (name.empty() ? std::string("unknown") : name) + " (" +
      Decimal(CpuStateNumber(state.CpuMode)) + "), the profile asks for " + state.CpuStateAsked +
      ": " + (alarm.empty() ? std::string("as asked") : alarm) +
      "; the host gets channel CPU state = " + Decimal(CpuStateNumber(state.CpuMode)) + host);
}

void ExplainCounters(RunState& state) {
  if (!state.Checking) return;
  if (state.LastResult != 0) {
    Say("Counters: the read failed: " + LibraryText(state.LastResult));
    Hint(!state.ValueLines.empty() && IsMissingCounterArea(state.LastResult)
             ? WindowBesideValueLinesHint()
             : ReadHint(state.LastResult, Negotiated(state)));
    return;
  }
  std::string override = TypeOverride(state.ParamLine);
  Say("Counters (word as read, then as Int and as BCD):");
  for (int32_t i = 0; i < state.Count; ++i) {
    const std::string& counterLine = state.CounterTable[static_cast<size_t>(i)];
    std::string hexDigits = CutAt(state.BufferHex, static_cast<size_t>(i) * 4, 4);
    std::string name;
    std::string unit;
    SplitCounterLine(counterLine, name, unit);
    std::string type = CounterType(state, i);
    int32_t bcd = 0;
    std::string bcdText = BcdValue(hexDigits, bcd) ? Decimal(bcd) : "none (a digit above 9)";
    std::string label = "Z" + Decimal(static_cast<long long>(state.TableBase) + i);
    if (!Trimmed(name).empty()) label += " " + Trimmed(name);
    if (!unit.empty()) label += " [" + unit + "]";
    std::string chosen = override.empty() ? (counterLine.empty() ? "Int (no counter line)"
                                                                 : type + " (its counter line)")
                                          : type + " (," + override + " on the command line)";
    int32_t shown = 0;
    bool dropped = !DecodeCounter(type, hexDigits, shown);
    std::string judged =
        dropped ? "" : JudgementText(state.CounterLimits[static_cast<size_t>(i)], Decimal(shown));
    Say("  " + label + ": " + hexDigits + " = Int " + Decimal(IntValue(hexDigits)) + ", BCD " +
        bcdText + "; shown as " + chosen + (dropped ? ": no channel" : "") + judged);
  }
}

void ExplainValueLines(RunState& state) {
  if (!state.Checking || state.ValueLines.empty()) return;
  if (!state.ValueLineFault.empty()) {
    // The profile's findings above name each faulty line and what to write.
    Say("Value lines: the sensor run stops before it connects, with Error 1009 for " +
        state.ValueLineFault);
    return;
  }
  bool logo = IsLogo(state);
  long long count = static_cast<long long>(state.ValueLines.size());
  std::string counted = Decimal(count) + " value line" + (count == 1 ? "" : "s");
  Say("Value lines: " + counted +
      (state.WindowGiven ? ", read after the counters of the window:" : ", read alone:"));
  for (const ValueLine& value : state.ValueLines) {
    Say("  line " + Decimal(value.LineNumber) + ": " + value.Address + ": " +
        AreaDescription(value, logo) + ", " + WidthText(value) + ", read as " +
        ValueTypeName(value.Type) + (value.TypeWritten ? "" : DefaultTypeReason(value)));
  }
}

void ExplainReadPlan(RunState& state) {
  if (!state.Checking) return;
  int negotiated = Negotiated(state);
  std::vector<ReadRequest> plan;
  if (!PlanReads(state.ValueLines, negotiated, plan)) {
    Say("Read plan: none; a reply within the negotiated PDU of " + Decimal(negotiated) +
        " bytes holds not every value");
    return;
  }
  long long requests = static_cast<long long>(plan.size());
  Say("Read plan: " + Decimal(requests) + " request" + (requests == 1 ? "" : "s") + " (PDU " +
      Decimal(negotiated) + " bytes, at most " + Decimal(MaxItemsPerRequest) +
      " items a request; bytes that touch or overlap are read as one item):");
  bool logo = IsLogo(state);
  for (size_t i = 0; i < plan.size(); ++i) {
    std::string items;
    for (const ReadItem& item : plan[i].Items) {
      items += (items.empty() ? "" : ", ") + ReadItemText(item, logo);
    }
    Say("  request " + Decimal(static_cast<long long>(i) + 1) + ": " + items + " (asks " +
        Decimal(RequestBytes(plan[i])) + " bytes, reply " + Decimal(ReplyBytes(plan[i])) +
        " bytes)");
  }
}

void ExplainValues(RunState& state) {
  if (!state.Checking) return;
  bool logo = IsLogo(state);
  if (state.LastResult != 0) {
    const ValueLine& value = state.ValueLines[state.FailedValueLine];
    Say("Values: the read failed at " + value.Address + ": " + LibraryText(state.LastResult));
    Hint(ValueReadHint(state.LastResult, value, RefusedValuesText(state), logo, Negotiated(state)));
    return;
  }
  Say("Values (bytes as read, then as the line's type reads them):");
  for (size_t i = 0; i < state.ValueLines.size() && i < state.ValueBytes.size(); ++i) {
    const ValueLine& value = state.ValueLines[i];
    const std::vector<uint8_t>& bytes = state.ValueBytes[i];
    if (bytes.size() != static_cast<size_t>(value.Width)) continue;
    DecodedValue decoded = DecodeValue(value, bytes.data());
    std::string shown = decoded.Fault.empty()
                            ? std::string(ValueTypeName(value.Type)) + " " + decoded.Text
                            : "no value: " + decoded.Fault;
    std::string judged = decoded.Fault.empty() ? JudgementText(value.Limits, decoded.Text) : "";
    if (state.Flavour == OutputFlavour::Xml && value.Type == ValueType::ULInt &&
        CompareDecimalTexts(decoded.Text, PrtgLargestWholeNumber) > 0) {
      judged += "; " + PrtgWholeNumberText();
    }
    Say("  " + ValueLabel(value) + ": " + HexDigits(bytes.data(), value.Width) + " = " + shown +
        judged);
    if (!decoded.Fault.empty()) {
      Hint(ValueDecodeHint(value));
      // The run reports the first value its bytes fail and sends none.
      return;
    }
  }
}
