// The discovery (--discover ADDRESS): how to reach a PLC whose rack, slot or
// TSAPs nobody knows, found by trying what real CPUs use, and a profile head
// for it. It reads nothing but identity, clock and one counter.
#pragma once

#include <string>
#include <vector>

#include "base/run_state.h"

// parameters: the address or host name. Exit status 0 when some way
// connects, 1 otherwise.
void RunDiscovery(RunState& state, const std::vector<std::string>& parameters);
