#include "setup/prtg_view.h"

#include <algorithm>

#include "base/text.h"
#include "plc/cpu_state.h"
#include "plc/plc_connection.h"
#include "profile/limits.h"
#include "report/result_output.h"

namespace {

// The names the lookup file gives its states.
const char* LookupStateName(int level) {
  switch (level) {
    case LevelOk:
      return "Ok";
    case LevelWarning:
      return "Warning";
    default:
      return "Error";
  }
}

// "the sensor's own warning" beside what PRTG's limits or lookup show.
std::string OwnWarningText(int prtgLevel) {
  if (prtgLevel == LevelCritical)
    return "; the sensor's own warning adds nothing (Down outranks Warning)";
  if (prtgLevel == LevelWarning) return ", as by the sensor's own warning";
  return "";
}

std::string LimitChannelText(const WrittenChannel& channel) {
  int prtg = PrtgLimitLevel(channel.Limits, channel.Value);
  int own = JudgedLevel(channel.Limits, channel.Value);
  std::string text;
  if (prtg == LevelCritical) {
    text = "Down by PRTG's error limit (crit " + channel.Limits.Crit.Text + ")";
  } else if (prtg == LevelWarning) {
    text = "Warning by PRTG's warning limit (warn " + channel.Limits.Warn.Text + ")";
  } else if (own == LevelOk) {
    return "OK";
  } else {
    // PRTG judges "@" ranges not at all: the mark alone shows the line.
    text = "Warning by the sensor's own warning alone";
  }
  text += OwnWarningText(prtg);
  if (own > prtg) {
    text += std::string(" (") + BrokenRangeText(channel.Limits, channel.Value) +
            (own == LevelCritical ? ", CRITICAL for the sensor" : "") +
            "): PRTG holds no limit for an @ range";
  }
  return text;
}

std::string CpuStateChannelText(const RunState& state, const WrittenChannel& channel) {
  int number = CpuStateNumber(state.CpuMode);
  std::string name = CpuModeState(state.CpuMode);
  if (name.empty()) name = Decimal(number);
  int lookup = PrtgLookupLevel(number);
  std::string byLookup =
      std::string(" by the lookup, where ") + name + " is " + LookupStateName(lookup);
  if (lookup == LevelOk) {
    return channel.Alarmed ? "Warning by the sensor's own warning alone (the profile asks for " +
                                 state.CpuStateAsked + "); the lookup shows " + name + " as Ok"
                           : "OK" + byLookup;
  }
  std::string text = std::string(PrtgStateName(lookup)) + byLookup;
  if (channel.Alarmed) return text + OwnWarningText(lookup);
  // The lookup wants RUN, whatever the profile asks.
  return text + ", though the profile asks for " + state.CpuStateAsked +
         " and the sensor raises no alarm: choose None as the channel's Value Lookup in its "
         "settings to keep it Up";
}

}  // namespace

int PrtgLimitLevel(const ChannelLimits& limits, const std::string& value) {
  ChannelLimits held;
  if (PrtgHoldsRange(limits.Warn)) held.Warn = limits.Warn;
  if (PrtgHoldsRange(limits.Crit)) held.Crit = limits.Crit;
  return JudgedLevel(held, value);
}

int PrtgLookupLevel(int cpuState) {
  switch (cpuState) {
    case S7CpuStatusRun:
      return LevelOk;
    // A CPU that holds its values still answers reads: its counts stand.
    case S7CpuStatusStop:
    case CpuStateHold:
    case CpuStateDefect:
    case CpuStateNoPower:
      return LevelCritical;
    default:
      return LevelWarning;
  }
}

const char* PrtgStateName(int level) {
  switch (level) {
    case LevelOk:
      return "Up";
    case LevelWarning:
      return "Warning";
    default:
      return "Down";
  }
}

std::string PrtgChannelText(const RunState& state, const WrittenChannel& channel) {
  std::string label = ChannelLabel(channel.Name) + " = " + channel.Value +
                      (Trimmed(channel.Unit).empty() ? "" : " " + Trimmed(channel.Unit));
  if (channel.CpuState) {
    std::string name = CpuModeName(state.CpuMode);
    return label + " (" + (name.empty() ? "unknown" : name) +
           "): " + CpuStateChannelText(state, channel);
  }
  if (!HasLimits(channel.Limits)) return "";
  return label + ": " + LimitChannelText(channel);
}

int PrtgSensorLevel(const RunState& state) {
  int level = LevelOk;
  for (const WrittenChannel& channel : state.Channels) {
    int shown = channel.CpuState ? PrtgLookupLevel(CpuStateNumber(state.CpuMode))
                                 : PrtgLimitLevel(channel.Limits, channel.Value);
    if (channel.Alarmed) shown = std::max(shown, LevelWarning);
    level = std::max(level, shown);
  }
  return level;
}
