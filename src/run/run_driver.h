// One run of the sensor, start to end, in its fixed order of steps.
#pragma once

#include <string>
#include <vector>

#include "run/run_state.h"

// parameters: the command-line parameters after the program's own path.
void RunSensor(RunState& state, const std::vector<std::string>& parameters);
