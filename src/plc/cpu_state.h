// The CPU's operating state, where the profile asks for one
// ("CPU-State..: RUN"): a stopped CPU keeps answering reads, so values that
// stand still look like values that run unless the state is read too.
#pragma once

#include <string>

#include "base/run_state.h"

// The states a profile may ask for.
bool CpuStateNameValid(const std::string& name);
// "RUN", "STOP", or "" for a state the library does not name (unknown, 0).
std::string CpuStateName(int cpuState);
// Reads the state with the system status list the library asks for it
// (one request); a state other than the one asked raises a critical alarm.
// False after reporting a CPU that does not answer the list, or answers it
// malformed.
bool ReadCpuState(RunState& state);
// What the host is told of a CPU in a state not asked: "CPU in STOP: the
// values stand where they stopped"; empty when it is in the state asked.
std::string CpuStateAlarm(const RunState& state);
// The PRTG value lookup that names the state's number, shipped with the
// archives.
extern const char* const CpuStateLookup;
// The state as one more channel, after the counters and values: a number,
// named in PRTG by the lookup the archives ship.
void WriteCpuStateChannel(RunState& state);
