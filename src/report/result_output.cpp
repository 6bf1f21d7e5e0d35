#include "report/result_output.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "base/text.h"
#include "base/unicode.h"
#include "platform/platform.h"
#include "profile/limits.h"

namespace {

bool IsXml(const RunState& state) { return state.Flavour == OutputFlavour::Xml; }
bool IsPlugin(const RunState& state) { return state.Flavour == OutputFlavour::Plugin; }

// The states a Monitoring Plugins host reads from the exit status.
constexpr int PluginCritical = 2;
constexpr int PluginUnknown = 3;

std::string PluginLine(const std::string& text);

// A critical or warning alarm outweighs a counter the run could not decode,
// as the Monitoring Plugins weigh their states.
int PluginExitStatus(const RunState& state) {
  if (state.AlarmLevel != LevelOk) return state.AlarmLevel;
  return state.PluginUndecoded.empty() ? 0 : PluginUnknown;
}

// The status line, with the whole run's performance data, then a line per
// counter; a failed connection or read is critical, a configuration that
// cannot work unknown. A counter the run could not decode leaves its state
// unknown: an OK would tell the host that every counter was read. The alarms
// come first, before the summary.
void WritePluginStatus(RunState& state) {
  if (state.ErrorReported) {
    bool unknown = state.ConfigurationFault;
    state.ExitStatus = unknown ? PluginUnknown : PluginCritical;
    WritePluginLine(std::string("S7 COUNTERS ") + (unknown ? "UNKNOWN" : "CRITICAL") + " - " +
                    state.PluginError);
    return;
  }
  static const char* const states[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};
  state.ExitStatus = PluginExitStatus(state);
  std::string status = std::string("S7 COUNTERS ") + states[state.ExitStatus] + " - ";
  for (const std::string& alarm : state.Alarms) status += PluginLine(alarm) + "; ";
  if (!state.PluginUndecoded.empty()) {
    status += "no BCD count in ";
    for (size_t i = 0; i < state.PluginUndecoded.size(); ++i) {
      status += (i == 0 ? "" : ", ") + state.PluginUndecoded[i];
    }
    status += "; ";
  }
  status += state.PluginSummary;
  for (size_t i = 0; i < state.PluginPerformance.size(); ++i) {
    status += (i == 0 ? " | " : " ") + state.PluginPerformance[i];
  }
  WritePluginLine(status);
  for (const std::string& line : state.PluginCounterLines) WritePluginLine(line);
}

// The PRTG limit elements a range can be written as: "a:b" both bounds,
// "~:b" the upper, "a:" the lower; an "@" range none, PRTG alarming only
// outside its limits.
void WriteLimitElements(const LimitRange& range, const std::string& level) {
  if (!PrtgHoldsRange(range)) return;
  std::string low;
  std::string high;
  RangeBounds(range.Text, low, high);
  // PRTG's limit fields hold a plain number: "+007" is written 7, ".5" 0.5.
  if (range.HasLow)
    WriteOutputLine("<LimitMin" + level + ">" + PlainDecimalText(low) + "</LimitMin" + level + ">");
  if (range.HasHigh)
    WriteOutputLine("<LimitMax" + level + ">" + PlainDecimalText(high) + "</LimitMax" + level +
                    ">");
}

bool PrtgCanHoldLimits(const ChannelLimits& limits) {
  return PrtgHoldsRange(limits.Warn) || PrtgHoldsRange(limits.Crit);
}

// Where a form takes fewer channels than the run writes: the CPU's state
// keeps its place, written last as it is.
bool FormHasRoom(const RunState& state, const ChannelMarks& marks) {
  if (state.Flavour != OutputFlavour::Statistic) return true;
  long long shown = std::count_if(state.Channels.begin(), state.Channels.end(),
                                  [](const WrittenChannel& channel) { return channel.Shown; });
  int room = StatisticChannelLimit - (state.CpuStateLineGiven && !marks.CpuState ? 1 : 0);
  return shown < room;
}

// "; 3 channels not shown (the Statistic form takes 10): DB5.DBW36, MW40
// and MW42", each by its address; empty when every channel went out.
std::string NotShownText(const RunState& state) {
  std::vector<std::string> addresses;
  for (const WrittenChannel& channel : state.Channels) {
    if (!channel.Shown) addresses.push_back(Trimmed(Before(channel.Name, ":")));
  }
  if (addresses.empty()) return "";
  long long count = static_cast<long long>(addresses.size());
  return "; " + Decimal(count) + (count == 1 ? " channel" : " channels") +
         " not shown (the Statistic form takes " + Decimal(StatisticChannelLimit) +
         "): " + ListText(addresses, "and");
}

constexpr unsigned long Replacement = 0xFFFD;

bool IsXmlCharacter(unsigned long code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Where the host's text holds no well-formed UTF-8, a profile was saved in
// the machine's own code page: its bytes are read that way.
unsigned long DecodedCharacter(const std::string& text, size_t position, size_t& length) {
  unsigned long code = 0;
  length = Utf8Sequence(text, position, code);
  if (length > 0) return code;
  length = 1;
  return AnsiCharacter(static_cast<unsigned char>(text[position]));
}

bool IsControl(unsigned long code) { return code < 0x20 || (code >= 0x7F && code < 0xA0); }

std::string PluginLine(const std::string& text) { return Trimmed(PluginText(text)); }

std::string UnitOrHash(const std::string& unit) { return unit.empty() ? "#" : unit; }

constexpr size_t LongestReference = 7;

// "&" begins a reference only when a name or number and ";" follow it.
bool BeginsReference(const std::string& text, size_t ampersand) {
  static const char* const named[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
  for (const char* reference : named) {
    if (text.compare(ampersand, std::char_traits<char>::length(reference), reference) == 0) {
      return true;
    }
  }
  size_t i = ampersand + 1;
  if (i >= text.size() || text[i] != '#') return false;
  ++i;
  // XML knows "&#x" only with a lower-case x.
  bool hex = i < text.size() && text[i] == 'x';
  if (hex) ++i;
  size_t digits = 0;
  unsigned long code = 0;
  while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i]))
                                 : std::isdigit(static_cast<unsigned char>(text[i])))) {
    int digit = std::isdigit(static_cast<unsigned char>(text[i]))
                    ? text[i] - '0'
                    : std::tolower(static_cast<unsigned char>(text[i])) - 'a' + 10;
    // Past the last code point the exact value no longer matters.
    if (code <= 0x10FFFF) code = code * (hex ? 16 : 10) + static_cast<unsigned long>(digit);
    ++i;
    ++digits;
  }
  // Every character fits in seven decimal digits; longer references, with
  // leading zeros, are well-formed XML, but libxml2 rejects some of them by
  // where they fall in its buffer, so they are written as text instead.
  if (digits == 0 || digits > LongestReference || i >= text.size() || text[i] != ';') {
    return false;
  }
  // A reference to a character no document may hold is not well-formed either.
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

}  // namespace

bool PrtgHoldsRange(const LimitRange& range) { return !range.Text.empty() && !range.AlarmInside; }

std::string XmlText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      out += ' ';
    } else if (c == '&') {
      out += BeginsReference(text, i) ? "&" : "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if ((c >= 0x20 && c < 0x80) || c == '\t') {
      out += static_cast<char>(c);
    } else {
      // Pure ASCII reads the same in whatever code page the host decodes.
      size_t length = 0;
      unsigned long code = DecodedCharacter(text, i, length);
      out += "&#" + std::to_string(IsXmlCharacter(code) ? code : Replacement) + ";";
      i += length - 1;
    }
  }
  return out;
}

std::string PluginText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    unsigned long code = DecodedCharacter(text, i, length);
    i += length;
    if (code == '|') {
      out += '/';
    } else if (code != '\t' && IsControl(code)) {
      out += ' ';
    } else {
      AppendUtf8(out, code);
    }
  }
  return out;
}

std::string Utf8OfHostText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = 0;
    AppendUtf8(out, DecodedCharacter(text, i, length));
    i += length;
  }
  return out;
}

std::string PrtgWholeNumberText() {
  return std::string("PRTG keeps a whole number as a signed 64-bit integer, so a value above ") +
         PrtgLargestWholeNumber + " cannot be shown correctly in PRTG";
}

size_t HostCharacters(const std::string& text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++count) {
    size_t length = 0;
    DecodedCharacter(text, i, length);
    i += length;
  }
  return count;
}

std::string PrtgMessage(const std::vector<std::string>& alarms, const std::string& summary) {
  // The message names what raised the warning before what was read, and
  // says how many alarms did not fit rather than let PRTG cut the text.
  auto rest = [&alarms, &summary](size_t shown) {
    size_t left = alarms.size() - shown;
    return left == 0 ? summary
                     : "... and " + Decimal(static_cast<long long>(left)) + " more; " + summary;
  };
  std::string shown;
  size_t count = 0;
  while (count < alarms.size() &&
         HostCharacters(shown + alarms[count] + "; " + rest(count + 1)) <= PrtgTextLimit) {
    shown += alarms[count++] + "; ";
  }
  if (count == 0 && !alarms.empty()) {
    // The first alarm alone is longer than PRTG shows: as much of it as fits.
    const std::string cut = "...; ";
    size_t room = PrtgTextLimit - std::min(PrtgTextLimit, HostCharacters(cut + rest(1)));
    std::string first;
    for (size_t i = 0, characters = 0; i < alarms[0].size() && characters < room; ++characters) {
      size_t length = 0;
      DecodedCharacter(alarms[0], i, length);
      first += alarms[0].substr(i, length);
      i += length;
    }
    shown = first + cut;
    count = 1;
  }
  return Trimmed(shown + rest(count));
}

std::string ChannelKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (std::string(" /\\[]*():").find(c) != std::string::npos) c = '_';
  }
  return key;
}

std::string ChannelLabel(const std::string& name) {
  std::string label = name;
  size_t colon = label.find(": ");
  if (colon != std::string::npos) label.replace(colon, 2, " ");
  return Trimmed(label);
}

std::string PerformanceUnit(const std::string& unit) {
  // The units of the Monitoring Plugins' guidelines, spelled exactly so: a
  // unit's letter case is part of it ("S" is siemens, "mS" millisiemens,
  // "mb" millibar). "c" would mark a counter that only ever grows, which no
  // profile line says of its value.
  static const char* const known[] = {"s", "ms", "us", "%", "B", "KB", "MB", "TB"};
  std::string text = Trimmed(unit);
  for (const char* name : known) {
    if (text == name) return text;
  }
  return "";
}

std::string PerformanceItem(const std::string& name, const std::string& value,
                            const ChannelLimits& limits, const std::string& unit) {
  // "Z10: Parts good" is labelled "Z10 Parts good"; quote and equals sign
  // would end the label early, so they become "_".
  std::string label = ChannelLabel(name);
  for (char& c : label) {
    if (c == '\'' || c == '=') c = '_';
  }
  return "'" + label + "'=" + value + PerformanceUnit(unit) + ";" + PlainRangeText(limits.Warn) +
         ";" + PlainRangeText(limits.Crit) + ";;";
}

void BeginResults(const RunState& state) {
  if (!IsXml(state)) return;
  WriteOutputLine("");
  WriteOutputLine("<Prtg>");
}

void EndResults(RunState& state) {
  if (IsPlugin(state)) {
    WritePluginStatus(state);
    return;
  }
  if (IsXml(state)) {
    WriteOutputLine("");
    WriteOutputLine("</Prtg>");
  }
  WriteOutputLine("");
}

void RaiseAlarm(RunState& state, int level, const std::string& text) {
  state.Alarms.push_back(text);
  if (level > state.AlarmLevel) state.AlarmLevel = level;
}

void WriteChannel(RunState& state, const std::string& name, const std::string& value,
                  const std::string& unit, const ChannelMarks& marks) {
  ++state.ChannelCount;
  bool judged = HasLimits(marks.Limits);
  // Judged from the text the host gets: what is judged is what is shown.
  int level = judged ? JudgedLevel(marks.Limits, value) : LevelOk;
  if (level != LevelOk) {
    RaiseAlarm(state, level,
               ChannelLabel(name) + " = " + value +
                   (Trimmed(unit).empty() ? "" : " " + Trimmed(unit)) + " (" +
                   BrokenRangeText(marks.Limits, value) + ")");
  }
  WrittenChannel written;
  written.Name = name;
  written.Value = value;
  written.Unit = unit;
  written.Limits = marks.Limits;
  written.Alarmed = level != LevelOk || marks.Alarmed;
  written.CpuState = marks.CpuState;
  written.Shown = FormHasRoom(state, marks);
  state.Channels.push_back(written);
  // A channel the form has no room for is judged all the same; the summary
  // names it.
  if (!written.Shown) return;
  switch (state.Flavour) {
    case OutputFlavour::Xml:
      WriteOutputLine("");
      WriteOutputLine("<Result><Channel>" + XmlText(name) + "</Channel>");
      if (!unit.empty()) {
        WriteOutputLine("<Unit>Custom</Unit>");
        WriteOutputLine("<CustomUnit>" + XmlText(unit) + "</CustomUnit>");
      } else if (!marks.ValueLookup.empty()) {
        // PRTG applies a lookup only to a channel of the unit Custom.
        WriteOutputLine("<Unit>Custom</Unit>");
      }
      // PRTG reads a value without this mark as an integer and drops its
      // fraction.
      if (marks.Floating) WriteOutputLine("<Float>1</Float>");
      if (!marks.ValueLookup.empty()) {
        WriteOutputLine("<ValueLookup>" + XmlText(marks.ValueLookup) + "</ValueLookup>");
      }
      // PRTG takes a channel's limits only on the scan that creates it; the
      // warning below is the sensor's own judgement, every scan.
      if (PrtgCanHoldLimits(marks.Limits)) {
        WriteOutputLine("<LimitMode>1</LimitMode>");
        WriteLimitElements(marks.Limits.Warn, "Warning");
        WriteLimitElements(marks.Limits.Crit, "Error");
      }
      if (written.Alarmed) WriteOutputLine("<Warning>1</Warning>");
      WriteOutputLine("<Value>" + XmlText(value) + "</Value></Result>");
      break;
    case OutputFlavour::Statistic:
      WriteOutputLine("Message." + ChannelKey(name) + ": " + name + " (" + UnitOrHash(unit) + ")");
      WriteOutputLine("Statistic." + ChannelKey(name) + ": " + value);
      WriteOutputLine("");
      break;
    case OutputFlavour::ConText:
      WriteOutputLine("ConText." + ChannelKey(name) + " " + value + ", <" + name + " (" +
                      UnitOrHash(unit) + ")>");
      break;
    case OutputFlavour::Plugin: {
      std::string text = PluginText(name);
      std::string pluginUnit = PluginLine(unit);
      state.PluginPerformance.push_back(PerformanceItem(text, value, marks.Limits, pluginUnit));
      // A counter without a name is "Z12: = 5", not "Z12:  = 5".
      state.PluginCounterLines.push_back(Trimmed(text) + " = " + value +
                                         (pluginUnit.empty() ? "" : " " + pluginUnit));
      break;
    }
  }
}

void ReportUndecodedCounter(RunState& state, const std::string& name,
                            const std::string& hexDigits) {
  if (IsPlugin(state))
    state.PluginUndecoded.push_back(PluginLine(name) + " (word " + hexDigits + ")");
}

void WriteSummary(RunState& state, const std::string& text) {
  if (IsPlugin(state)) {
    state.PluginSummary = PluginLine(text);
  } else if (IsXml(state)) {
    WriteOutputLine("");
    WriteOutputLine("<Text>" + XmlText(PrtgMessage(state.Alarms, text)) + "</Text>");
  } else {
    WriteOutputLine("# " + Trimmed(text) + NotShownText(state));
  }
}

// An alarm reports the values all the same; an undecodable counter does not.
bool RunReportsCounters(const RunState& state) {
  return state.ChannelCount > 0 && !state.ErrorReported && state.PluginUndecoded.empty();
}

void ReportError(RunState& state, const std::string& message) {
  state.ErrorReported = true;
  if (IsPlugin(state)) {
    if (state.PluginError.empty()) state.PluginError = PluginLine(message);
  } else if (IsXml(state)) {
    WriteOutputLine("<Error>1</Error>");
    WriteOutputLine("<Text>" + XmlText(Trimmed(message)) + "</Text>");
    WriteOutputLine("");
  } else {
    WriteOutputLine("# Error: " + Trimmed(message));
  }
}

void ReportFatal(RunState& state, const std::string& message) {
  if (IsPlugin(state)) {
    // Nothing was read: the host cannot tell the counters' state.
    state.ExitStatus = PluginUnknown;
    WritePluginLine("S7 COUNTERS UNKNOWN - " + PluginLine(message));
  } else if (IsXml(state)) {
    WriteOutputLine("<Prtg>");
    WriteOutputLine("");
    WriteOutputLine("<Error>1</Error>");
    WriteOutputLine("<Text>" + XmlText(Trimmed(message)) + "</Text>");
    WriteOutputLine("");
    WriteOutputLine("</Prtg>");
  } else {
    WriteOutputLine(message);
  }
}

// The error lines of ReportError, and the block ends with them.
void ReportAbort(RunState& state, const std::string& message) {
  ReportError(state, message);
  if (IsPlugin(state)) WritePluginStatus(state);
  if (IsXml(state)) WriteOutputLine("</Prtg>");
}
