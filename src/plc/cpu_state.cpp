#include "plc/cpu_state.h"

#include "base/text.h"
#include "plc/plc_connection.h"
#include "report/result_output.h"
#include "report/trace_log.h"

namespace {

// System status list W#16#0424, index 0: the CPU's current mode, in records
// of 20 bytes (event ID word, ae byte, bzu-id byte, ...). The bzu-id's bits
// 0 to 3 are the mode the CPU is in, bits 4 to 7 the one it came from.
constexpr int OperatingStateList = 0x0424;
constexpr int OperatingStateIndex = 0;
constexpr int StateRecordBytes = 20;
constexpr int ModeByteInRecord = 3;
constexpr int ListHeaderBytes = 4;

// Siemens' codes of a CPU's modes. The codes 9 and 11 to 15 are those of
// an H system's CPUs, which code their modes alike.
struct CpuMode {
  int Code;
  const char* State;
  const char* Name;
  // The channel's number: every kind of a state shows as one, so that a
  // limit or lookup set on it holds whichever kind the CPU is in.
  int Number;
};

const CpuMode CpuModes[] = {
    {0x1, "STOP", "STOP (update)", 4},
    {0x2, "STOP", "STOP (memory reset)", 4},
    {0x3, "STOP", "STOP (self-initialization)", 4},
    {0x4, "STOP", "STOP", 4},
    // A restart of one kind or another: the descriptions of these codes
    // disagree on which is the warm, the cold and the hot restart, so the
    // kind is not named.
    {0x5, "STARTUP", "STARTUP", 5},
    {0x6, "STARTUP", "STARTUP", 5},
    {0x7, "STARTUP", "STARTUP", 5},
    {0x8, "RUN", "RUN", 8},
    {0x9, "RUN", "RUN (redundant)", 8},
    {0xA, "HOLD", "HOLD", 10},
    {0xB, "LINK-UP", "LINK-UP", 11},
    {0xC, "UPDATE", "UPDATE", 12},
    {0xD, "DEFECT", "DEFECT", 13},
    {0xE, "SELFTEST", "SELFTEST", 14},
    {0xF, "NO POWER", "NO POWER", 15},
};

const CpuMode* FindMode(int mode) {
  for (const CpuMode& known : CpuModes) {
    if (known.Code == mode) return &known;
  }
  return nullptr;
}

}  // namespace

const char* const CpuStateLookup = "vantrel.cpustate";

bool CpuStateNameValid(const std::string& name) { return name == "RUN" || name == "STOP"; }

std::string CpuModeName(int mode) {
  const CpuMode* known = FindMode(mode);
  return known == nullptr ? "" : known->Name;
}

std::string CpuModeState(int mode) {
  const CpuMode* known = FindMode(mode);
  return known == nullptr ? "" : known->State;
}

int CpuStateNumber(int mode) {
  const CpuMode* known = FindMode(mode);
  return known == nullptr ? 0 : known->Number;
}

bool CpuModeOfList(const TS7SZL& list, int size, int& mode) {
  int records = list.Header.N_DR;
  if (list.Header.LENTHDR != StateRecordBytes || records < 1 ||
      size != ListHeaderBytes + records * StateRecordBytes) {
    return false;
  }
  mode = list.Data[ModeByteInRecord] & 0x0F;
  return true;
}

int ReadCpuMode(S7Object client, int& mode) {
  TS7SZL list;
  int size = sizeof list;
  int code = Cli_ReadSZL(client, OperatingStateList, OperatingStateIndex, &list, &size);
  if (code != 0) return code;
  return CpuModeOfList(list, size, mode) ? 0 : static_cast<int>(errIsoInvalidPDU);
}

bool ReadCpuState(RunState& state) {
  int mode = 0;
  if (!CheckResult(state, ReadCpuMode(state.PlcClient, mode), "CPU-State-Read")) return false;
  state.CpuMode = mode;
  std::string name = CpuModeName(mode);
  WriteTrace(state, "SPS CPU-State: " + (name.empty() ? "unknown" : name) + " (" +
                        Decimal(CpuStateNumber(mode)) + ")");
  std::string alarm = CpuStateAlarm(state);
  if (!alarm.empty()) RaiseAlarm(state, LevelCritical, alarm);
  return true;
}

std::string CpuStateAlarm(const RunState& state) {
  if (CpuModeState(state.CpuMode) == state.CpuStateAsked) return "";
  std::string name = CpuModeName(state.CpuMode);
  if (CpuModeState(state.CpuMode) == "STOP") {
    return "CPU in " + name + ": the values stand where they stopped";
  }
  if (name.empty()) {
    return "CPU in an unknown state (" + Decimal(state.CpuMode) + "), not in " +
           state.CpuStateAsked;
  }
  return "CPU in " + name + ", not in " + state.CpuStateAsked;
}

void WriteCpuStateChannel(RunState& state) {
  ChannelMarks marks;
  marks.ValueLookup = CpuStateLookup;
  marks.Alarmed = !CpuStateAlarm(state).empty();
  marks.CpuState = true;
  WriteChannel(state, "CPU state", Decimal(CpuStateNumber(state.CpuMode)), "", marks);
}
