// One run of the program, start to end, in its fixed order of steps.
#pragma once

#include <string>
#include <vector>

#include "base/run_state.h"

// parameters: the command-line parameters after the program's own path.
// A sensor run, or what a person asked for: help, a check, a discovery.
void RunProgram(RunState& state, std::vector<std::string> parameters);
// The sensor run itself; in a check run each step is explained as it goes.
void RunSensor(RunState& state, std::vector<std::string> parameters);
