#include "run/sensor_parameters.h"

#include <algorithm>

#include "base/text.h"
#include "base/unicode.h"

void TakeHostParameter(RunState& state, std::vector<std::string>& parameters) {
  const std::string key = "Host=";
  const char* const blanks = " \t";
  state.HostGiven = false;
  state.HostParameter = "";
  // Hosts pass "Strt=10,No=8 Host=$address$" as one argument as readily as
  // two (an Icinga 2 argument, a quoted PRTG parameter), so the word is taken
  // from inside a parameter too. It leaves an empty place rather than a gap:
  // a word behind it moving up into the first five would change what the
  // parameter line holds.
  for (size_t i = 1; i < parameters.size(); ++i) {
    const std::string& text = parameters[i];
    std::string rest;
    bool taken = false;
    for (size_t begin = text.find_first_not_of(blanks); begin != std::string::npos;
         begin = text.find_first_not_of(blanks, begin)) {
      size_t end = std::min(text.find_first_of(blanks, begin), text.size());
      std::string token = text.substr(begin, end - begin);
      begin = end;
      if (StartsWith(token, key)) {
        state.HostGiven = true;
        state.HostParameter = token.substr(key.size());
        taken = true;
      } else {
        rest += (rest.empty() ? "" : " ") + token;
      }
    }
    if (taken) parameters[i] = rest;
  }
}

void BuildParamLine(RunState& state, const std::vector<std::string>& parameters) {
  state.ParamLine = "";
  for (size_t i = 0; i < parameters.size() && i < 5; ++i) {
    if (!parameters[i].empty()) state.ParamLine = Trimmed(state.ParamLine + " " + parameters[i]);
  }
}

void ParseCounterWindow(RunState& state) {
  const std::string& line = state.ParamLine;
  state.Start = 0;
  size_t at = line.find("Strt=");
  if (at != std::string::npos) {
    std::string value = Before(CutAt(line, at + 5, 99) + ",", ",");
    state.Start = WholeNumber(value, "command line: Strt= value");
  }
  state.Count = 4;
  at = line.find(",No=");
  if (at != std::string::npos) {
    std::string value = Before(Before(Trimmed(CutAt(line, at + 4, 99)), " "), ",");
    state.Count = WholeNumber(value, "command line: ,No= value");
  }
  state.WindowGiven =
      line.find("Strt=") != std::string::npos || line.find(",No=") != std::string::npos;
  state.TableBase = state.Start;
  state.Area = "Z";
  if (state.Count > MaxCounters) state.Count = MaxCounters;
  state.CounterTable.fill("");
  state.CounterLimits.fill(ChannelLimits());
  state.CounterLineFault.clear();
}

std::string ParameterSummary(const RunState& state) {
  std::string summary = Before(Before(state.ParamLine, " #"), " (");
  if (StartsWith(summary, "(Par")) summary = "";
  if (StartsWith(summary, "Profiler.Prf")) summary = state.SpsProfile + CutAt(summary, 12, 99);
  return summary;
}

std::string WindowWord(const std::string& paramLine) {
  size_t blank = paramLine.find(' ');
  std::string rest = blank == std::string::npos ? CutAtCharacter(paramLine, 0, 99)
                                                : CutAtCharacter(paramLine, blank + 1, 99);
  return Before(rest, " ");
}

std::string SummaryText(const RunState& state) {
  std::string head = "(SPS) " + state.Description + ": ";
  std::string counters = "Counter-Values," + WindowWord(state.ParamLine);
  if (state.ValueLines.empty()) return head + counters;
  size_t count = state.ValueLines.size();
  std::string values = Decimal(static_cast<long long>(count)) + (count == 1 ? " Value" : " Values");
  return head + (state.WindowGiven ? counters + " + " + values : values);
}
