// What PRTG makes of the channels the Xml form writes: the limits of its
// own that a line hands over, the lookup the archives ship for the CPU's
// state, and beside them the sensor's own <Warning>. PRTG shows a channel
// beyond an error limit, or whose lookup entry is an error, as Down; a
// <Warning> puts the sensor into the Warning state, which Down outranks.
#pragma once

#include <string>

#include "base/run_state.h"

// The level PRTG's own limits give the value: the ranges it holds, judged
// as the sensor judges them; an "@" range it holds none of.
int PrtgLimitLevel(const ChannelLimits& limits, const std::string& value);
// The level the lookup gives the CPU state's number: RUN OK; STOP, HOLD,
// DEFECT and NO POWER an error; every other mode a warning.
int PrtgLookupLevel(int cpuState);
// "Up", "Warning" or "Down": PRTG's word for a sensor or channel at a level.
const char* PrtgStateName(int level);
// What PRTG shows for one channel, and what the sensor's own warning adds:
// "DB5.DBD8 Oven = 205 C: Down by PRTG's error limit (crit ~:200); ...";
// empty for a channel that has neither limits nor the lookup.
std::string PrtgChannelText(const RunState& state, const WrittenChannel& channel);
// The sensor's state in PRTG: the worst of its channels, and Warning at
// least where one of them carries <Warning>.
int PrtgSensorLevel(const RunState& state);
