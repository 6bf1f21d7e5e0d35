// The optional diagnostic record of a run, Profiler.Trc in the sensor
// directory: one time-stamped line per step.
#pragma once

#include <string>

#include "base/run_state.h"

// False when the trace was asked for and could not be created; the run then
// has already said so on standard output and paused, and must end.
bool OpenTrace(RunState& state);
bool WriteTrace(RunState& state, const std::string& message);
void CloseTrace(RunState& state);
// After an unhandled failure: what is buffered still reaches the file if it can.
void SalvageTrace(RunState& state);

std::string TwoDigits(int value);
// "hh:mm:ss" on the 24-hour clock, whatever the machine's regional settings.
std::string TimeText(int hour, int minute, int second);
