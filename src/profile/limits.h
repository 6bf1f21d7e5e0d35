// Limits on a line's value, after its type word, in the range syntax of the
// Monitoring Plugins: "* DB5.DBD8: Oven;C;Real warn=~:190 crit=~:200".
#pragma once

#include <string>

#include "base/run_state.h"

// Reads "10", "10:", "~:10", "10:20" or "@10:20", whose numbers are
// integers or decimals with a "."; empty when sound, else why not, and
// parsed left empty.
std::string ParseLimitRange(const std::string& text, LimitRange& parsed);
// Reads the blank-separated words after a line's type word, each
// "warn=RANGE" or "crit=RANGE"; empty when sound, else why not, naming the
// word at fault with the form meant, and limits left empty.
std::string ParseLimitWords(const std::string& words, ChannelLimits& limits);
bool HasLimits(const ChannelLimits& limits);
// The bounds of a range as written, "@" left out: "10" is "0" to "10",
// "~:10" is "~" to "10", "10:" is "10" to "".
void RangeBounds(const std::string& text, std::string& low, std::string& high);

// The range as written, each bound a plain decimal ("~:+007" is "~:7",
// "@.5:1." "@0.5:1"): what a host's limit fields take.
std::string PlainRangeText(const LimitRange& range);
// How a line's warn= fails to warn before its crit= alarms: "a value above
// 190 is CRITICAL with no WARNING before it (warn's upper bound 200 is not
// below crit's 190)", or that warn= never shows; empty where a warning can
// come first, and for a line without both.
std::string UnwarnedAlarmText(const ChannelLimits& limits);

// A counter line's type word, "Bcd" or "Int" after a ";" and before a blank
// or the end ("" for none), and where the text after it begins.
std::string CounterTypeWord(const std::string& counterLine, size_t& after);
// The limits of a counter line: the words after its type word, once one of
// them has an "=" (before, such words meant nothing and a profile keeps its
// meaning); empty when sound, else why not.
std::string ParseCounterLimits(const std::string& counterLine, ChannelLimits& limits);

// The value breaks the range: lies outside it, or inside an "@" range. The
// value as its channel's text ("18446744073709551615", "0.1") is compared
// with the bounds as written, digit by digit: a 64-bit value or an LReal
// is judged exactly, with no rounding to a double's 53 bits.
bool BreaksRange(const LimitRange& range, const std::string& value);
// LevelOk, LevelWarning or LevelCritical for the value; LevelOk for a line
// without limits.
int JudgedLevel(const ChannelLimits& limits, const std::string& value);
// The range the value breaks at its level, "crit ~:200"; empty within.
std::string BrokenRangeText(const ChannelLimits& limits, const std::string& value);
// How a value breaks a range, "above 190", "below 100", "inside 10:20";
// "within" where it does not.
std::string BreachText(const LimitRange& range, const std::string& value);
