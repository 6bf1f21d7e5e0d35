// The command line and the number rule every value of the program is read by.
//
// Input: up to seven parameters separated by NUL bytes (a command line can
// hold no NUL). The whole input is also read as one number and checked
// against a reading of the rule written apart from the program's.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "base/text.h"
#include "run/sensor_parameters.h"

namespace {

constexpr size_t MaxParameters = 7;

[[noreturn]] void Fault(const std::string& what, const std::string& input) {
  std::fprintf(stderr, "parameter_line_fuzz: %s (input \"%s\")\n", what.c_str(), input.c_str());
  std::abort();
}

// Blanks (code 32 only), a sign, then decimal digits of a signed 32-bit value
// or hexadecimal digits of a 32-bit pattern after $, x, X, 0x or 0X, to which
// the sign applies. Nothing may follow.
bool ReferenceWholeNumber(const std::string& text, int32_t& value) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  std::string rest = text.substr(at);
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.erase(0, 1);
  }
  bool hex = false;
  for (const char* prefix : {"0x", "0X", "$", "x", "X"}) {
    if (rest.compare(0, std::strlen(prefix), prefix) == 0) {
      hex = true;
      rest.erase(0, std::strlen(prefix));
      break;
    }
  }
  if (rest.empty()) return false;
  const char* digits = hex ? "0123456789abcdefABCDEF" : "0123456789";
  if (rest.find_first_not_of(digits) != std::string::npos) return false;

  // Leading zeros never make a number too large.
  size_t significant = rest.find_first_not_of('0');
  rest = significant == std::string::npos ? "0" : rest.substr(significant);
  if (hex) {
    if (rest.size() > 8) return false;
    uint32_t pattern = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 16));
    if (negative) pattern = ~pattern + 1u;
    std::memcpy(&value, &pattern, sizeof value);
    return true;
  }
  // Compared as digit strings of equal length, text order is number order.
  const std::string limit = negative ? "2147483648" : "2147483647";
  if (rest.size() > limit.size() || (rest.size() == limit.size() && rest > limit)) return false;
  long long magnitude = std::strtoll(rest.c_str(), nullptr, 10);
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

void CheckNumberRule(const std::string& text) {
  int32_t expected = 0;
  bool expectedOk = ReferenceWholeNumber(text, expected);
  int32_t actual = 0;
  bool actualOk = TryWholeNumber(text, actual);
  if (actualOk != expectedOk) {
    Fault(actualOk ? "TryWholeNumber accepts a text the rule refuses"
                   : "TryWholeNumber refuses a text the rule accepts",
          text);
  }
  if (actualOk && actual != expected) {
    Fault(
        "TryWholeNumber gives " + std::to_string(actual) + ", the rule " + std::to_string(expected),
        text);
  }
  // The throwing form follows the same rule.
  try {
    int32_t thrown = WholeNumber(text, "fuzz");
    if (!expectedOk || thrown != expected) Fault("WholeNumber disagrees with the rule", text);
  } catch (const std::invalid_argument&) {
    if (expectedOk) Fault("WholeNumber refuses a text the rule accepts", text);
  }
}

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  CheckNumberRule(input);

  std::vector<std::string> parameters;
  for (size_t begin = 0; parameters.size() < MaxParameters;) {
    size_t end = input.find('\0', begin);
    parameters.push_back(input.substr(begin, end == std::string::npos ? end : end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }

  RunState state;
  BuildParamLine(state, parameters);
  const std::string& line = state.ParamLine;
  if (!line.empty() && (IsBlankOrControl(line.front()) || IsBlankOrControl(line.back()))) {
    Fault("the parameter line is not trimmed", input);
  }

  // A value that is no whole number is the one failure the window may report.
  state.CounterTable.fill("stale");
  try {
    ParseCounterWindow(state);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  if (state.Count > MaxCounters) Fault("Count " + std::to_string(state.Count) + " over 127", input);
  if (state.TableBase != state.Start) Fault("TableBase differs from Start", input);
  if (state.Area != "Z") Fault("the area is not Z", input);
  for (const std::string& slot : state.CounterTable) {
    if (!slot.empty()) Fault("the counter table was not emptied", input);
  }
  (void)ParameterSummary(state);
  (void)SummaryText(state);
  return 0;
}
