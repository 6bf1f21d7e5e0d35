// The command line as the run reads it: one parameter line, the counter
// window and the words the trace and the summary show of it.
#pragma once

#include <string>
#include <vector>

#include "base/run_state.h"

// Takes every "Host=VALUE" word after the profile name out of parameters,
// a parameter of its own or a blank-separated word inside one; the last one
// names the PLC. The rest of the run sees the parameters as a host passes
// them without it, each in its place (the other words of a parameter that
// held one joined by single blanks).
void TakeHostParameter(RunState& state, std::vector<std::string>& parameters);
// parameters: the command-line parameters after the program's own path.
void BuildParamLine(RunState& state, const std::vector<std::string>& parameters);
// Sets Start, Count, TableBase and Area and empties the counter table.
// A window value that is no whole number is a conversion failure.
void ParseCounterWindow(RunState& state);

// The parameter line as the trace shows it.
std::string ParameterSummary(const RunState& state);
// The second word of the parameter line, shown in the closing summary.
std::string WindowWord(const std::string& paramLine);
std::string SummaryText(const RunState& state);
