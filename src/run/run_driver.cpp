#include "run/run_driver.h"

#include "base/text.h"
#include "platform/platform.h"
#include "plc/counter_acquisition.h"
#include "plc/cpu_state.h"
#include "plc/plc_address.h"
#include "plc/plc_connection.h"
#include "plc/value_acquisition.h"
#include "profile/profile_reader.h"
#include "profile/value_line.h"
#include "report/result_output.h"
#include "report/trace_log.h"
#include "run/console_help.h"
#include "run/sensor_parameters.h"
#include "run/starting_path.h"
#include "setup/check_steps.h"
#include "setup/discovery.h"

namespace {

constexpr int ClosingPauseMs = 1000;

void SetProfilePath(RunState& state, const std::vector<std::string>& parameters) {
  // The first parameter exactly as the platform split it: not trimmed.
  std::string profileName = parameters.empty() ? "" : parameters[0];
  state.ProfilePath = state.StartingPath + PathSeparator() + profileName;
  state.IpAddr = "";
  state.SpsRack = "";
  state.SpsSlot = "";
}

void RewriteSpsType(RunState& state) { state.SpsType = SpsTypeAsRead(state.SpsType); }

bool ProfileIsComplete(const RunState& state) {
  return ProfileValuesComplete(state.IpAddr, state.SpsRack, state.SpsSlot);
}

// The library packs connection type, rack (3 bits) and slot (5 bits) into
// one word: anything wider would spill into the neighbour and quietly reach
// another CPU, or connect as another type. A LOGO! is reached by its TSAPs.
// A state asked must be one the CPU can be in: anything else would never
// be met and alarm on every run.
bool CpuStateAskedValid(const RunState& state) {
  return !state.CpuStateLineGiven || CpuStateNameValid(state.CpuStateAsked);
}

// A connection type the line does not name would have the sensor connect
// as some other type than meant, or be refused by every CPU.
bool ConnectionAskedValid(const RunState& state) {
  return !state.ConnectionLineGiven || ConnectionTypeOfName(state.ConnectionAsked) != 0;
}

bool RackAndSlotFit(const RunState& state) {
  return IsLogo(state) || (RackFits(state.Rack) && SlotFits(state.Slot));
}

void WriteOpeningTrace(RunState& state) {
  WriteTrace(state, "VRK " + state.ProgramName + " Ver " + state.Version + " / " + state.BuildDate);
  WriteTrace(state, "VRK Params: " + ParameterSummary(state));
  WriteTrace(state, "VRK IP=" + state.IpAddr + ",SPS=" + state.SpsType);
  WriteTrace(state, "SPS Starting Connection...");
}

}  // namespace

void RunProgram(RunState& state, std::vector<std::string> parameters) {
  std::vector<std::string> answer = ConsoleAnswer(state, parameters);
  if (!answer.empty()) {
    for (const std::string& line : answer) WriteConsoleLine(line);
    return;
  }
  // Setup commands for a person, recognised only in the first place.
  std::string command = parameters.empty() ? "" : parameters[0];
  if (command == "--check" || command == "--discover") {
    parameters.erase(parameters.begin());
    if (command == "--check") RunCheck(state, parameters);
    if (command == "--discover") RunDiscovery(state, parameters);
    return;
  }
  RunSensor(state, parameters);
}

void RunSensor(RunState& state, std::vector<std::string> parameters) {
  state.WorkingDir = CurrentDirectory();
  state.ParamLine = "";
  state.TraceOn = false;
  state.ErrorReported = false;
  state.ConfigurationFault = false;
  state.ConnectionType = 1;

  TakeHostParameter(state, parameters);
  BuildParamLine(state, parameters);
  bool found = FindStartingPath(state);
  ExplainSensorDirectory(state, found);
  if (!found) return;

  SetProfilePath(state, parameters);
  if (!FileExists(state.ProfilePath)) {
    ReportFatal(state, "Error 1006: Profile " + state.ProfilePath + " missing...");
    ExplainMissingProfile(state);
    return;
  }
  ParseCounterWindow(state);
  ExplainCounterWindow(state, parameters);
  if (!OpenTrace(state)) return;

  ExplainProfile(state);
  ReadProfile(state);
  RewriteSpsType(state);
  if (state.HostGiven) state.IpAddr = state.HostParameter;
  if (!ProfileIsComplete(state)) {
    ReportFatal(state, "Error 1007: Profile Parameters invalid...");
    return;
  }
  state.Rack = WholeNumber(state.SpsRack, state.ProfilePath + ": SPS-Rack value");
  state.Slot = WholeNumber(state.SpsSlot, state.ProfilePath + ": SPS-Slot value");
  if (!RackAndSlotFit(state) || !CpuStateAskedValid(state) || !ConnectionAskedValid(state)) {
    ReportFatal(state, "Error 1007: Profile Parameters invalid...");
    return;
  }
  // Wherever the two lines stand, the newer key decides over SPS-ConTyp.
  if (state.ConnectionLineGiven) state.ConnectionType = ConnectionTypeOfName(state.ConnectionAsked);
  if (!state.CounterLineFault.empty()) {
    ReportFatal(state, "Error 1010: Counter line invalid, " + state.CounterLineFault);
    return;
  }
  ParseValueLines(state, IsLogo(state));
  ExplainValueLines(state);
  if (!state.ValueLineFault.empty()) {
    ReportFatal(state, "Error 1009: Value line invalid, " + state.ValueLineFault);
    return;
  }
  // The trace's opening shows the profile's text, its connected line the
  // address the library was given.
  state.PlcAddress = PlainAddress(state.IpAddr);
  WriteOpeningTrace(state);

  state.PlcClient = Cli_Create();
  BeginResults(state);
  bool resolved = ResolvePlcAddress(state);
  ExplainPlcAddress(state, resolved);
  bool connected = resolved && ConnectPlc(state);
  ExplainConnection(state, connected);
  if (connected) {
    bool clockRead = IsLogo(state) || ReadPlcClock(state);
    ExplainClock(state, clockRead);
    if (!clockRead) return;
    bool stateRead = !state.CpuStateLineGiven || ReadCpuState(state);
    ExplainCpuState(state, stateRead);
    if (stateRead && ReadsCounterWindow(state)) {
      ReadCounters(state, state.Start, state.Count, 2 * static_cast<int64_t>(state.Count));
      ExplainCounters(state);
    }
    if (!state.ErrorReported && !state.ValueLines.empty()) {
      ExplainReadPlan(state);
      ReadValues(state);
      ExplainValues(state);
    }
    if (!state.ErrorReported && state.CpuStateLineGiven) WriteCpuStateChannel(state);
    if (!state.ErrorReported) WriteSummary(state, SummaryText(state));
    DisconnectPlc(state);
  }
  EndResults(state);
  WriteTrace(state, "SPS Ending Connection...");
  Cli_Destroy(&state.PlcClient);
  CloseTrace(state);
  // A Monitoring Plugins host waits for the process to end; a pause would
  // only hold one of its workers, and a person running a check, too.
  if (!Contains(state.ParamLine, "Profiler.Prf") && state.Flavour != OutputFlavour::Plugin &&
      !state.Checking) {
    PauseMilliseconds(ClosingPauseMs);
  }
}
