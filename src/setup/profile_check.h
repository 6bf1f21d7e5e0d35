// What a check run finds in a profile's text, line by line, for a person
// setting up a sensor: the keys as the sensor reads them, and everything
// that would make it fail or read other numbers than meant.
#pragma once

#include <string>
#include <vector>

#include "base/run_state.h"

// "ASCII", "UTF-8", "UTF-8 with a byte-order mark", "UTF-16 ..." or "8-bit ...".
std::string ProfileEncoding(const std::string& content);
// The known key nearest to the text before a colon ("IP-Adr....:"), with its
// colon; "" when none is close.
std::string NearestKey(const std::string& keyText);
// One line per finding, in the order of the file, then what the file as a
// whole lacks. state supplies the window, the output form and Host=.
std::vector<std::string> ProfileFindings(const std::string& content, const RunState& state);
