// The profile: one PLC's settings and the counter lines of the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/run_state.h"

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

// A key is the first 13 characters of its line, the value at most the 99
// after them.
constexpr size_t ProfileKeyLength = 13;
constexpr size_t ProfileValueLimit = 99;
// A counter or value line is read whole, up to this many bytes: its limits
// stand at its end, so a cut would drop or change them. No real line comes
// near it; a longer one is refused.
constexpr size_t ProfileLineLimit = 4096;
// Why a counter or value line is refused for its length; empty when it fits.
std::string LineLengthFault(const std::string& line);
constexpr size_t ProfileKeyCount = 11;
extern const char* const ProfileKeys[ProfileKeyCount];
bool IsProfileKey(const std::string& key);
// "CPU-State..: RUN": the state the CPU must be in, read every run.
extern const char* const CpuStateKey;
// "Connection.: OP": the type the sensor connects as, in place of a PG.
extern const char* const ConnectionKey;
// The run needs an address (the profile's or Host='s), a rack and a slot.
bool ProfileValuesComplete(const std::string& address, const std::string& rack,
                           const std::string& slot);
// The SPS-Type value as the run judges it: "S7 - 300", as the examples
// write it, is "S7-300".
std::string SpsTypeAsRead(const std::string& written);

// "* Z" and a digit: a line that names a counter.
bool IsCounterLine(const std::string& line);
// SPS-ConTyp.'s first letter: 1 for P (PG), 2 for O (OP), 3 for S (S7 Basic);
// 0 for anything else.
int16_t ConnectionTypeOfLetter(const std::string& value);
// Connection.'s value, exactly so: 1 for PG, 2 for OP, 3 for Basic (S7
// Basic); 0 for anything else, which the run refuses.
int16_t ConnectionTypeOfName(const std::string& value);
// The name Connection.: takes for a type: "PG", "OP" or "Basic".
const char* ConnectionNameOfType(int16_t connectionType);
