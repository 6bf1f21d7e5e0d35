// The profile: one PLC's settings and the counter lines of the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
// Text already read as the lines the reader applies: a byte-order mark
// before the first key skipped, every CR dropped, nothing from an end-of-file
// mark (Ctrl-Z) on.
std::vector<std::string> ProfileTextLines(const std::string& content);

// "* Z" and a digit: a line that names a counter.
bool IsCounterLine(const std::string& line);
// SPS-ConTyp.'s first letter: 1 for P (PG), 2 for O (OP), 3 for S (S7 Basic);
// 0 for anything else.
int16_t ConnectionTypeOfLetter(const std::string& value);
