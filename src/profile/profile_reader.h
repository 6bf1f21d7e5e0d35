// The profile: one PLC's settings and the counter lines of the window.
#pragma once

#include <string>

#include "run/run_state.h"

// Reads the file at ProfilePath into the profile values and the counter table.
void ReadProfile(RunState& state);
// One line as read, without its LF; source and lineNumber name it in failure
// reports. False once the line held the end-of-file mark (Ctrl-Z): nothing
// after it counts.
bool ApplyProfileLine(RunState& state, std::string line, int64_t lineNumber,
                      const std::string& source);
// The same over text already read, line by line.
void ApplyProfileText(RunState& state, const std::string& content, const std::string& source);
