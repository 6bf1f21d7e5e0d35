// The profile: one PLC's settings and the counter lines of the window.
#pragma once

#include <string>

#include "run/run_state.h"

// Reads the file at ProfilePath into the profile values and the counter table.
void ReadProfile(RunState& state);
// The same over text already read; source names the file in failure reports.
void ApplyProfileText(RunState& state, const std::string& content, const std::string& source);
