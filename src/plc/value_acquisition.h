// Reading the value lines by the read plan and turning each into a result
// channel, after the counters of the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "plc/read_plan.h"

// With value lines, the counters are read only when the command line names
// a window: a CPU without counter area is never asked for one.
bool ReadsCounterWindow(const RunState& state);
// Reads every value line and writes its channel; the first failure is
// reported, naming the address of the value it concerns, and no value's
// channel goes out.
void ReadValues(RunState& state);

// Reads one request. Returns the library's code for the request as a whole;
// once that is 0, itemCodes holds each item's own code (0, or the CPU's
// refusal of that item) and data the bytes of each item read.
int ReadRequestItems(S7Object client, const ReadRequest& request,
                     std::vector<std::vector<uint8_t>>& data, std::vector<int>& itemCodes);
// The channel a value line's result goes out under: "DB5.DBW4: Parts good".
std::string ValueChannelName(const ValueLine& value);
