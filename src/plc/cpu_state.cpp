#include "plc/cpu_state.h"

#include "base/text.h"
#include "plc/plc_connection.h"
#include "report/result_output.h"
#include "report/trace_log.h"

const char* const CpuStateLookup = "vantrel.cpustate";

bool CpuStateNameValid(const std::string& name) { return name == "RUN" || name == "STOP"; }

std::string CpuStateName(int cpuState) {
  if (cpuState == S7CpuStatusRun) return "RUN";
  if (cpuState == S7CpuStatusStop) return "STOP";
  return "";
}

bool ReadCpuState(RunState& state) {
  int cpuState = 0;
  int code = Cli_GetPlcStatus(state.PlcClient, &cpuState);
  if (!CheckResult(state, code, "CPU-State-Read")) return false;
  state.CpuState = cpuState;
  std::string name = CpuStateName(cpuState);
  WriteTrace(state, "SPS CPU-State: " + (name.empty() ? "unknown" : name) + " (" +
                        Decimal(cpuState) + ")");
  std::string alarm = CpuStateAlarm(state);
  if (!alarm.empty()) RaiseAlarm(state, LevelCritical, alarm);
  return true;
}

std::string CpuStateAlarm(const RunState& state) {
  std::string name = CpuStateName(state.CpuState);
  if (name == state.CpuStateAsked) return "";
  if (name == "STOP") return "CPU in STOP: the values stand where they stopped";
  if (name.empty()) {
    return "CPU in an unknown state (" + Decimal(state.CpuState) + "), not in " +
           state.CpuStateAsked;
  }
  return "CPU in " + name + ", not in " + state.CpuStateAsked;
}

void WriteCpuStateChannel(RunState& state) {
  ChannelMarks marks;
  marks.ValueLookup = CpuStateLookup;
  marks.Alarmed = !CpuStateAlarm(state).empty();
  marks.CpuState = true;
  WriteChannel(state, "CPU state", Decimal(state.CpuState), "", marks);
}
