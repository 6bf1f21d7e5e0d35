// The check run (--check): the sensor run with the same parameters from the
// same working directory, explained to a person a line per step as it
// happens, the host's output shown at its end. Each Explain step is called
// by the run driver at its place in every run and does nothing outside a
// check.
#pragma once

#include <string>
#include <vector>

#include "base/run_state.h"

// The check's exit status for a sensor run that would report nothing (a
// setup to mend); 0, 1 and 2 are the states of a run that reports, as the
// sensor judges it: OK, WARNING, CRITICAL.
constexpr int CheckSetupBroken = 3;

// parameters: the profile name and the sensor's further parameters.
void RunCheck(RunState& state, const std::vector<std::string>& parameters);

// After a failure of the program itself in a check: the host's output so
// far, and that the run ends with exit status 1 and failure on standard
// error. The check itself then ends with CheckSetupBroken.
void EndCheckAfterFailure(RunState& state, const std::string& failure);

void ExplainSensorDirectory(RunState& state, bool found);
void ExplainMissingProfile(RunState& state);
void ExplainCounterWindow(RunState& state, const std::vector<std::string>& parameters);
void ExplainProfile(RunState& state);
// Before the connection: the address used and what its port 102 answers.
void ExplainPlcAddress(RunState& state, bool resolved);
// After it: the PLC's refusal with a hint, or PDU, identity and run state.
void ExplainConnection(RunState& state, bool connected);
void ExplainClock(RunState& state, bool read);
void ExplainCpuState(RunState& state, bool read);
void ExplainCounters(RunState& state);
// Once the value lines are parsed: each as the run reads it, or the line
// that stops the run; and whether counters are read beside them. Nothing
// for a profile without value lines.
void ExplainValueLines(RunState& state);
// Before the values are read: the requests that read them.
void ExplainReadPlan(RunState& state);
// After: each value's bytes and what its type makes of them, or the failure.
void ExplainValues(RunState& state);
