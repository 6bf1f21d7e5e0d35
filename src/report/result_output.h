// Everything the monitoring host reads: channels, the summary and every
// reported error, in the run's output flavour.
#pragma once

#include <string>
#include <vector>

#include "base/run_state.h"

void BeginResults(const RunState& state);
void EndResults(RunState& state);
// What a channel carries besides its name, value and unit.
struct ChannelMarks {
  // A Real: PRTG reads a value without the mark as an integer.
  bool Floating = false;
  // The ranges the sensor judges the value by, every run.
  ChannelLimits Limits;
  // The PRTG value lookup that names the value ("vantrel.cpustate").
  std::string ValueLookup;
  // Judged before it was written (the CPU's state): the Xml form marks it
  // <Warning>, the Warning state in PRTG unless its lookup says Down.
  bool Alarmed = false;
  // The CPU's state: the alarm that matters most, kept where a form has room
  // for fewer channels than the run writes.
  bool CpuState = false;
};
// The channels a Statistic host takes. With the CPU's state asked for, it
// keeps the last place, whatever comes before it; the summary names every
// channel left out.
constexpr int StatisticChannelLimit = 10;
// A range PRTG can hold as limits of its own: one it alarms outside of, as
// "~:200" (not "@10:20", which alarms inside).
bool PrtgHoldsRange(const LimitRange& range);
// A value out of its limits raises an alarm; the value is written all the
// same.
void WriteChannel(RunState& state, const std::string& name, const std::string& value,
                  const std::string& unit, const ChannelMarks& marks = ChannelMarks());
// Something the host must be alarmed by at this level, named as it shows
// it: the Plugin form's state and status line, the Xml form's message.
void RaiseAlarm(RunState& state, int level, const std::string& text);
// A counter whose word holds no count in its decoding (word: its hex
// digits). The other forms show no channel for it; the Plugin form names it
// and reports the state as unknown.
void ReportUndecodedCounter(RunState& state, const std::string& name, const std::string& hexDigits);
void WriteSummary(RunState& state, const std::string& text);
void ReportError(RunState& state, const std::string& message);
void ReportFatal(RunState& state, const std::string& message);
void ReportAbort(RunState& state, const std::string& message);
// What the host makes of a finished run: counters went out, no error was
// reported, and none was left undecoded (a limit's alarm reports them too).
bool RunReportsCounters(const RunState& state);

// PRTG keeps a whole number as a signed 64-bit integer: a ULInt above this
// cannot be shown correctly there.
constexpr char PrtgLargestWholeNumber[] = "9223372036854775807";
// Why, as --check and the guide say it.
std::string PrtgWholeNumberText();
// PRTG shows no more characters of a sensor's message than this.
constexpr size_t PrtgTextLimit = 2000;
// Characters of a host's text, each as XmlText and PluginText read it.
size_t HostCharacters(const std::string& text);
// The Xml form's message: the alarms first, then the summary, within
// PrtgTextLimit characters; the alarms that do not fit are counted, "A; B;
// ... and 12 more; (SPS) Press 4: 45 Values".
std::string PrtgMessage(const std::vector<std::string>& alarms, const std::string& summary);
// The form of a channel name in Statistic and ConText lines.
std::string ChannelKey(const std::string& name);
// One item of the Plugin form's performance data: 'Z10 Parts good'=1234;;;;
// or, with limits, 'DB5.DBD8 Oven'=205;~:190;~:200;; and with a unit the
// Monitoring Plugins know, 'T5 Cycle'=23400ms;;;; (any other unit stays
// out of the item: the host would refuse or misread it).
std::string PerformanceItem(const std::string& name, const std::string& value,
                            const ChannelLimits& limits = ChannelLimits(),
                            const std::string& unit = "");
// The profile's unit where it is one of the Monitoring Plugins' units of
// measurement (s, ms, us, %, B, KB, MB, TB, in exactly that letter case),
// blanks around it left out; otherwise "".
std::string PerformanceUnit(const std::string& unit);
// "Z10 Parts good" for "Z10: Parts good": how the Plugin form labels a
// channel, and how an alarm names it.
std::string ChannelLabel(const std::string& name);
// Text placed between XML tags, in pure ASCII: markup characters escaped,
// well-formed references kept as they stand, every other character as a
// numeric reference (valid UTF-8 decoded, any other byte read as
// AnsiCharacter does), characters XML forbids as U+FFFD, CR and LF as a blank.
std::string XmlText(const std::string& text);
// Text of the Plugin form, as the hosts store and show it: UTF-8 (valid
// UTF-8 kept, any other byte read as AnsiCharacter does), "|", which would
// begin the performance data, as "/", control characters but tab as a blank.
std::string PluginText(const std::string& text);
// The text in UTF-8, its bytes read as the Xml form reads them.
std::string Utf8OfHostText(const std::string& text);

// One line of standard output, CR LF added, through the 128-byte buffer.
void WriteOutputLine(const std::string& line);
// The same with LF alone, as the Monitoring Plugins hosts read their lines.
void WritePluginLine(const std::string& line);
// From here on the lines above collect instead of going out...
void HoldOutputLines();
// ...until they are taken back, as they would have gone out.
std::string ReleaseHeldOutputLines();
// Text for a person at the console, out at once, held lines or not.
void WriteConsoleText(const std::string& text);
void WriteConsoleLine(const std::string& line);
// Hands on what the buffer still holds; at process end only.
void FlushStandardOutput();
