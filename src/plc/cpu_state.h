// The CPU's operating state, where the profile asks for one
// ("CPU-State..: RUN"): a stopped CPU keeps answering reads, so values that
// stand still look like values that run unless the state is read too.
#pragma once

#include <string>

#include "base/run_state.h"

// The states a profile may ask for.
bool CpuStateNameValid(const std::string& name);

// A mode as the state list codes it (bits 0 to 3 of its bzu-id byte). Its
// name as the host is told it: "STOP (memory reset)", "STARTUP", "RUN",
// "HOLD", "DEFECT"...; "" for a code that names no mode.
std::string CpuModeName(int mode);
// The state the mode is a kind of, as a profile asks for it: "STOP" for each
// of its four kinds, "RUN" for RUN and RUN (redundant), else the name; ""
// for none.
std::string CpuModeState(int mode);
// The channel's number: 8 RUN and 4 STOP whichever kind, 5 STARTUP, else
// the code (10 HOLD, 13 DEFECT...); 0 for a code that names no mode.
int CpuStateNumber(int mode);
// The numbers of the modes beside RUN (8) and STOP (4) in which a CPU holds
// its program: its values stand still while it answers reads.
constexpr int CpuStateHold = 10;
constexpr int CpuStateDefect = 13;
constexpr int CpuStateNoPower = 15;

// The mode of a list as Cli_ReadSZL gives it (`size` bytes, its header
// included): false unless the list holds records of the state list's
// documented length, at least one, and nothing else.
bool CpuModeOfList(const TS7SZL& list, int size, int& mode);
// Asks the CPU for its state list (one request): 0 with the mode, else the
// library's code; errIsoInvalidPDU for a reply that is no state list.
int ReadCpuMode(S7Object client, int& mode);

// Reads the state; a state other than the one asked raises a critical
// alarm. False after reporting a CPU that does not answer the list, or
// answers with another list or a malformed one.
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
