// What a person at a console asks of the program itself: its usage and its
// version. A monitoring host never starts it that way.
#pragma once

#include <string>
#include <vector>

#include "base/run_state.h"

// The lines that answer --help, -h, /? or --version given as the only
// parameter; none for every other command line, which runs the sensor.
std::vector<std::string> ConsoleAnswer(const RunState& state,
                                       const std::vector<std::string>& parameters);
