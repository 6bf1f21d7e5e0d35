// Reading the window of S7 counters and turning each into a result channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/run_state.h"

// size: the bytes the window takes, twice items; wide enough for any items.
void ReadCounters(RunState& state, int32_t start, int32_t items, int64_t size);
// Builds BufferHex and traces the bytes sixteen to a line.
void DumpBuffer(RunState& state, const uint8_t* buffer, int64_t size);

// How many counters one reply can carry at a negotiated PDU length.
int CountersPerReply(int negotiatedPdu);
// Reads items counters from start into window (2 bytes each, high byte
// first); a window larger than one reply is read in slices. Returns the
// library's code, the first failing one when slices are read, or the
// library's code for what it cannot do right: errCliInvalidParams for a
// counter outside the 24-bit address range, errCliSizeOverPDU when the
// negotiated PDU holds no counter.
int ReadCounterWindow(S7Object client, int32_t start, int32_t items, std::vector<uint8_t>& window);

// "Int", "Bcd" or "" from the parameter line; the last matching keyword wins.
std::string TypeOverride(const std::string& paramLine);
// "Bcd" or "Int" as a counter line asks for.
std::string CounterTypeOf(const std::string& counterLine);
void SplitCounterLine(const std::string& counterLine, std::string& name, std::string& unit);
// The 16-bit word of four hexadecimal digits, unsigned.
int32_t IntValue(const std::string& hexDigits);
// The number the last three digits spell; false when one is no decimal digit.
bool BcdValue(const std::string& hexDigits, int32_t& value);
// How counter index of the window is decoded: the command line's ,Int or
// ,Bcd, else what its counter line asks for.
std::string CounterType(const RunState& state, int32_t index);
// The counter's value as type reads its word; false when the word spells no
// number of that type, and the run shows no channel for it.
bool DecodeCounter(const std::string& type, const std::string& hexDigits, int32_t& value);
