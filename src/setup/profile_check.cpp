#include "setup/profile_check.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "base/text.h"
#include "base/unicode.h"
#include "plc/cpu_state.h"
#include "plc/plc_connection.h"
#include "profile/limits.h"
#include "profile/profile_reader.h"
#include "profile/value_line.h"
#include "report/result_output.h"
#include "setup/plc_hints.h"

namespace {

constexpr size_t KeyLength = ProfileKeyLength;
constexpr size_t ValueLimit = ProfileValueLimit;
// PRTG shows no more channels than this for one sensor.
constexpr int PrtgChannelLimit = 50;

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A key the run reads after blanks at the start of its line: no key to it.
bool IsKeyAfterBlanks(const std::string& line, std::string& key) {
  size_t first = line.find_first_not_of(" \t");
  if (first == 0 || first == std::string::npos) return false;
  key = CutAt(line, first, KeyLength);
  return IsProfileKey(key);
}

// Without these the run reports Error 1007.
bool IsNeededKey(const std::string& key) {
  return key == "IP-Addr....: " || key == "SPS-Rack...: " || key == "SPS-Slot...: ";
}

// A line that reads like "Key: value" but with no key the sensor knows.
bool LooksLikeKey(const std::string& line, std::string& keyText) {
  size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0 || colon > KeyLength + 2) return false;
  if (!std::isalpha(static_cast<unsigned char>(line[0]))) return false;
  keyText = line.substr(0, colon + 1);
  return true;
}

// The limit a word most likely means: "Warn=5", "warning=5" -> "warn=5".
std::string LimitAdvice(const std::string& reason) {
  const std::string noLimit = " is no limit: ";
  size_t at = reason.find(noLimit);
  if (at == std::string::npos) return "";
  std::string word = reason.substr(0, at);
  size_t equals = word.find('=');
  if (equals == std::string::npos) return "";
  std::string key = Lowered(word.substr(0, equals));
  std::string range = word.substr(equals + 1);
  if (key == "warn" || key == "warning" || key == "w") return " (meant: warn=" + range + "?)";
  if (key == "crit" || key == "critical" || key == "c") return " (meant: crit=" + range + "?)";
  return "";
}

// Limits whose warning can never come before their alarm: said, not
// refused, for the run takes them as written.
void CheckUnwarnedAlarm(const std::string& where, const ChannelLimits& limits,
                        std::vector<std::string>& findings) {
  std::string unwarned = UnwarnedAlarmText(limits);
  if (unwarned.empty()) return;
  findings.push_back(where + " warn=" + limits.Warn.Text + " crit=" + limits.Crit.Text + ": " +
                     unwarned + "; the sensor judges them as written");
}

std::string FirstWord(const std::string& text) { return text.substr(0, text.find_first_of(" \t")); }

void CheckCounterLine(const std::string& line, int lineNumber, const RunState& state,
                      bool countersRead, std::map<int32_t, int>& seen,
                      std::vector<std::string>& findings) {
  std::string where = "line " + Decimal(lineNumber) + ": ";
  size_t separator = line.find(": ");
  if (separator == std::string::npos) {
    findings.push_back(where + Quoted(line) +
                       " has no \": \" after its number: the sensor run stops on it");
    return;
  }
  int32_t number = 0;
  if (!TryWholeNumber(line.substr(3, separator - 3), number)) {
    findings.push_back(where + "counter number " + Quoted(line.substr(3, separator - 3)) +
                       " is no whole number: the sensor run stops on it");
    return;
  }
  std::string text = line.substr(separator + 2);
  int64_t slot = static_cast<int64_t>(number) - state.TableBase;
  bool inWindow = number >= state.Start && slot >= 0 && slot < state.Count;
  std::string unread = !countersRead ? "  (no window on the command line: not read beside "
                                       "value lines)"
                       : inWindow    ? ""
                                     : "  (outside the window: not read)";
  std::string tooLong = LineLengthFault(line);
  if (!tooLong.empty()) {
    findings.push_back(where + "Z" + Decimal(number) + ": " + tooLong +
                       (unread.empty() ? ": the sensor run reports Error 1010" : unread));
    return;
  }
  findings.push_back(where + "Z" + Decimal(number) + ": " + text + unread);
  ChannelLimits limits;
  std::string limitFault = ParseCounterLimits(text, limits);
  if (!limitFault.empty()) {
    findings.push_back(where + "Z" + Decimal(number) + ": " + limitFault + LimitAdvice(limitFault) +
                       (unread.empty() ? ": the sensor run reports Error 1010" : ""));
  }
  CheckUnwarnedAlarm(where + "Z" + Decimal(number), limits, findings);
  size_t after = 0;
  if (CounterTypeWord(text, after).empty()) {
    for (const std::string& word : {std::string("warn="), std::string("crit=")}) {
      size_t at = (" " + text).find(" " + word);
      if (at == std::string::npos) continue;
      findings.push_back(where + "Z" + Decimal(number) + ": " + Quoted(FirstWord(text.substr(at))) +
                         " follows no type word (;Int or ;Bcd followed by a blank): it is read as "
                         "text, and no limit; write ;Int or ;Bcd before it");
      break;
    }
  }
  if (seen.count(number) != 0) {
    findings.push_back(where + "Z" + Decimal(number) + " has a line already (line " +
                       Decimal(seen[number]) + "): this later line counts");
  }
  seen[number] = lineNumber;
  // ";Bcd" counts only exactly so and followed by a blank or the end.
  std::string padded = text + " ";
  for (size_t semicolon = text.find(';'); semicolon != std::string::npos;
       semicolon = text.find(';', semicolon + 1)) {
    std::string field = Before(text.substr(semicolon + 1), ";");
    if (Lowered(Trimmed(field)) == "bcd" && padded.compare(semicolon, 5, ";Bcd ") != 0) {
      findings.push_back(where + Quoted(";" + field) + " is not \";Bcd\": Z" + Decimal(number) +
                         " is read as Int");
    }
  }
}

// Two pairs of hex digits with any one character between them; whatever
// else stands there reaches the LOGO! as another TSAP.
void CheckTsap(const std::string& key, const std::string& value, int lineNumber,
               std::vector<std::string>& findings) {
  bool wellFormed = value.size() >= 5;
  for (size_t position : {0, 1, 3, 4}) {
    wellFormed = wellFormed && std::isxdigit(static_cast<unsigned char>(value[position])) != 0;
  }
  if (!wellFormed) {
    findings.push_back("line " + Decimal(lineNumber) + ": " + key + Quoted(value) +
                       " is no TSAP in the form hh.hh (e.g. 02.00): it is sent as " +
                       TsapText(ParseTsap(TsapDigits(value))));
  }
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What to write instead, after the run's own reason for refusing the line.
std::string ValueLineAdvice(const ValueLine& value, const std::string& reason, bool logo) {
  if (EndsWith(reason, " is no address")) {
    std::string meant = AddressMeant(value.Address, logo);
    if (!meant.empty()) return "; write " + meant;
    return "; an address is written in capitals as DB5.DBW4, DB5.DBX0.3, MW20, IW64 or QB0";
  }
  if (EndsWith(reason, "which only a LOGO! has")) {
    return "; a LOGO!'s profile says SPS-Type...: LOGO!";
  }
  const std::string noType = " is no type";
  if (EndsWith(reason, noType)) {
    ValueType type = ValueType::Int;
    if (ValueTypeOfNameInAnyCase(reason.substr(0, reason.size() - noType.size()), type)) {
      return std::string("; write ") + ValueTypeName(type) + " (type names are case-sensitive)";
    }
    return "; " + value.Address + " takes " + TypesThatFit(value);
  }
  if (Contains(reason, " is no limit: ")) return LimitAdvice(reason);
  if (Contains(reason, " does not fit ")) {
    // The reason names the address of the type; the types of the address
    // as written come second, or a user keeps the wrong one.
    return " (" + value.Address + " itself takes " + TypesThatFit(value) + ")";
  }
  return "";
}

// A value line as the run parses it: listed when sound, else its reason
// and the form meant. counted: value lines so far, this one included.
void CheckValueLine(const std::string& line, int lineNumber, bool logo, bool prtg, int counted,
                    std::vector<std::string>& findings) {
  std::string where = "line " + Decimal(lineNumber) + ": ";
  std::string stops = ": the sensor run reports Error 1009";
  if (counted == MaxValueLines + 1) {
    findings.push_back(where + "more than " + Decimal(MaxValueLines) + " value lines" + stops);
  }
  ValueLine value;
  value.Text = line;
  std::string reason = ParseValueLine(value, logo);
  if (reason.empty()) {
    findings.push_back(where + Trimmed(line.substr(line.find('*') + 1)));
    CheckUnwarnedAlarm(where + value.Address, value.Limits, findings);
    if (prtg && value.Type == ValueType::ULInt) {
      findings.push_back(where + value.Address + " is a ULInt: " + PrtgWholeNumberText());
    }
    return;
  }
  findings.push_back(where + reason + ValueLineAdvice(value, reason, logo) + stops);
}

// "*Z10", "* z10", " * Z 10": a counter meant, not written as one. A
// remark such as "* Anzahl: ..." is none.
bool LooksLikeCounterLine(const std::string& line) {
  std::string text = Trimmed(line);
  if (!StartsWith(text, "*")) return false;
  std::string rest = Lowered(Trimmed(text.substr(1)));
  if (!StartsWith(rest, "z")) return false;
  std::string number = Trimmed(rest.substr(1));
  return !number.empty() && number[0] >= '0' && number[0] <= '9';
}

// What the run reads SPS-Type as, the last line with the key counting: a
// V address needs it, wherever the line stands.
bool ProfileIsLogo(const std::vector<std::string>& lines) {
  std::string type;
  for (const std::string& line : lines) {
    if (line.size() >= KeyLength && CutAt(line, 0, KeyLength) == "SPS-Type...: ") {
      type = CutAtCharacter(line, KeyLength, ValueLimit);
    }
  }
  return SpsTypeAsRead(type) == "LOGO!";
}

// The connection line that decides the type, read as the run reads it; the
// old key's letter matters no more beside it, so a different one is named.
void CheckConnectionLine(std::map<std::string, std::string>& values,
                         std::map<std::string, int>& lineOfKey, bool logo,
                         std::vector<std::string>& findings) {
  std::string where = "line " + Decimal(lineOfKey[ConnectionKey]) + ": ";
  std::string written = Trimmed(values[ConnectionKey]);
  int16_t type = ConnectionTypeOfName(written);
  if (type == 0) {
    std::string meant = "PG, OP or Basic";
    for (int16_t known = 1; known <= 3; ++known) {
      if (Lowered(written) == Lowered(ConnectionNameOfType(known))) {
        meant = ConnectionNameOfType(known);
      }
    }
    findings.push_back(where + "Connection.: " + Quoted(written) +
                       " names no connection type: write " + meant +
                       ": the sensor run reports Error 1007");
    return;
  }
  if (logo) {
    findings.push_back(where + "Connection.: " + written +
                       " has no effect on a LOGO!: it is reached by its TSAPs (SPS-Local..: and "
                       "SPS-Remote.:), which the connection's type is part of");
    return;
  }
  const char* oldKey = "SPS-ConTyp.: ";
  if (lineOfKey.count(oldKey) != 0 && ConnectionTypeOfLetter(values[oldKey]) != type) {
    findings.push_back(where + "Connection.: " + written + " and SPS-ConTyp.: " +
                       Quoted(values[oldKey]) + " (line " + Decimal(lineOfKey[oldKey]) +
                       ") disagree: Connection.: decides, the sensor connects as " + written +
                       "; delete the SPS-ConTyp.: line");
  }
}

}  // namespace

std::string ProfileEncoding(const std::string& content) {
  if (StartsWith(content, "\xFF\xFE") || StartsWith(content, "\xFE\xFF")) {
    return "UTF-16 (Notepad's \"Unicode\"): the sensor finds no key in it; save it as UTF-8 "
           "or ANSI";
  }
  if (StartsWith(content, Utf8ByteOrderMark)) return "UTF-8 with a byte-order mark";
  bool ascii = std::all_of(content.begin(), content.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return "ASCII";
  if (IsUtf8BeyondAscii(content)) return "UTF-8";
  return "8-bit (the ANSI code page)";
}

std::string NearestKey(const std::string& keyText) {
  std::string best;
  size_t bestDistance = 4;
  for (const char* known : ProfileKeys) {
    std::string key = Trimmed(known);
    size_t distance = EditDistance(Lowered(Trimmed(keyText)), Lowered(key));
    if (distance < bestDistance) {
      best = key;
      bestDistance = distance;
    }
  }
  return best;
}

std::vector<std::string> ProfileFindings(const std::string& content, const RunState& state) {
  std::vector<std::string> findings;
  std::map<std::string, std::string> values;
  std::map<std::string, int> lineOfKey;
  std::map<int32_t, int> counterLines;
  std::map<std::string, int> blankBefore;
  std::vector<std::string> lines = ProfileTextLines(content);
  bool logoProfile = ProfileIsLogo(lines);
  int valueLines = static_cast<int>(std::count_if(lines.begin(), lines.end(), IsValueLine));
  // With value lines the run reads counters only for a window it is given.
  bool countersRead = valueLines == 0 || state.WindowGiven;
  int counted = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    int lineNumber = static_cast<int>(i) + 1;
    std::string where = "line " + Decimal(lineNumber) + ": ";
    std::string key = CutAt(line, 0, KeyLength);
    std::string keyText;
    if (line.size() >= KeyLength && IsProfileKey(key)) {
      std::string value = CutAtCharacter(line, KeyLength, ValueLimit);
      findings.push_back(where + key + value);
      if (line.size() > KeyLength + value.size()) {
        findings.push_back(where + Trimmed(key) + " longer than " + Decimal(ValueLimit) +
                           " characters: the sensor reads only the first " + Decimal(ValueLimit) +
                           ", as shown");
      }
      if (lineOfKey.count(key) != 0) {
        findings.push_back(where + Trimmed(key) + " again (line " + Decimal(lineOfKey[key]) +
                           " had it): this later value counts");
      }
      values[key] = value;
      lineOfKey[key] = lineNumber;
    } else if (IsKeyAfterBlanks(line, key)) {
      // A value the run needs is named once, where it is found missing.
      if (IsNeededKey(key)) {
        blankBefore[key] = lineNumber;
      } else {
        findings.push_back(where + Quoted(Trimmed(key)) +
                           " has blanks before it: ignored; a key begins its line");
      }
    } else if (IsCounterLine(line)) {
      CheckCounterLine(line, lineNumber, state, countersRead, counterLines, findings);
    } else if (IsValueLine(line)) {
      CheckValueLine(line, lineNumber, logoProfile, state.Flavour == OutputFlavour::Xml, ++counted,
                     findings);
    } else if (LooksLikeCounterLine(line)) {
      findings.push_back(where + Quoted(line) +
                         " is no counter line (one begins \"* Z\" and the number, e.g. "
                         "\"* Z10: Parts good;pcs\"): ignored");
    } else if (LooksLikeKey(line, keyText)) {
      std::string nearest = NearestKey(keyText);
      std::string text = where + "unknown key " + Quoted(keyText) + ": ignored";
      if (nearest == Trimmed(keyText)) {
        text = where + Quoted(keyText) + " needs exactly one blank after its colon: ignored";
      } else if (!nearest.empty()) {
        text += "; did you mean " + Quoted(nearest) + "?";
      }
      findings.push_back(text);
    } else if (!Trimmed(line).empty()) {
      // Nothing of it reaches the run: a person should see that at a glance.
      findings.push_back(where + "remark, not read: " + line);
    }
  }

  auto value = [&values](const char* key) {
    return values.count(key) != 0 ? values[key] : std::string();
  };
  auto missingText = [&blankBefore](const char* key) {
    std::string why = blankBefore.count(key) == 0
                          ? std::string()
                          : " (line " + Decimal(blankBefore[key]) +
                                " has it after blanks; a key begins its line)";
    return std::string(key) + "missing" + why + ": the sensor run reports Error 1007";
  };
  std::string address = state.HostGiven ? state.HostParameter : value("IP-Addr....: ");
  if (state.HostGiven && address.empty()) {
    findings.push_back(
        "IP-Addr....: Host= on the command line is empty and stands in its "
        "place: the sensor run reports Error 1007");
  } else if (state.HostGiven) {
    findings.push_back("IP-Addr....: Host=" + state.HostParameter + " stands in its place");
  } else if (address.empty()) {
    findings.push_back(missingText("IP-Addr....: "));
  }
  std::string type = SpsTypeAsRead(value("SPS-Type...: "));
  bool logo = type == "LOGO!";
  if (!logo && StartsWith(Lowered(Trimmed(type)), "logo")) {
    findings.push_back("SPS-Type...: " + Quoted(type) +
                       " is not exactly \"LOGO!\": the sensor connects by rack and slot, as to "
                       "an S7 CPU");
  }
  // An incomplete profile ends the run before rack and slot are read as
  // numbers: what they would do then is only what comes next.
  bool complete = ProfileValuesComplete(address, value("SPS-Rack...: "), value("SPS-Slot...: "));
  std::string outcome = complete ? "" : " (once the missing values are there)";
  const char* rackKeys[] = {"SPS-Rack...: ", "SPS-Slot...: "};
  const int highest[] = {HighestRack, HighestSlot};
  for (int k = 0; k < 2; ++k) {
    std::string text = value(rackKeys[k]);
    int32_t number = 0;
    if (text.empty()) {
      findings.push_back(
          missingText(rackKeys[k]) +
          (logo ? " (a LOGO! needs a value too, though it is reached by TSAPs)" : ""));
    } else if (!TryWholeNumber(text, number)) {
      findings.push_back(Trimmed(rackKeys[k]) + " " + Quoted(text) +
                         " is no whole number: the sensor run stops on it" + outcome);
    } else if (!logo && !(k == 0 ? RackFits(number) : SlotFits(number))) {
      findings.push_back(Trimmed(rackKeys[k]) + " " + text + " is outside 0.." +
                         Decimal(highest[k]) + ": the sensor run reports Error 1007" + outcome);
    }
  }
  if (logo) {
    const char* tsapKeys[] = {"SPS-Local..: ", "SPS-Remote.: "};
    for (const char* key : tsapKeys) {
      int line = lineOfKey.count(key) != 0 ? lineOfKey[key] : 0;
      if (line == 0) {
        findings.push_back(Trimmed(key) +
                           " missing: a LOGO! is reached by its TSAPs; it is "
                           "sent as 00.00");
      } else {
        CheckTsap(key, value(key), line, findings);
      }
    }
  }
  std::string connectionType = value("SPS-ConTyp.: ");
  bool connectionLine = lineOfKey.count(ConnectionKey) != 0;
  if (!connectionLine && lineOfKey.count("SPS-ConTyp.: ") != 0 &&
      ConnectionTypeOfLetter(connectionType) == 0) {
    findings.push_back("line " + Decimal(lineOfKey["SPS-ConTyp.: "]) +
                       ": SPS-ConTyp.: " + Quoted(connectionType) +
                       " names no connection type (P for PG, O for OP, S for S7 Basic): the "
                       "sensor asks for type 0, which a CPU may refuse");
  }
  std::string cpuState = Trimmed(value(CpuStateKey));
  if (lineOfKey.count(CpuStateKey) != 0 && !CpuStateNameValid(cpuState)) {
    std::string meant = "RUN (or STOP)";
    for (const char* name : {"RUN", "STOP"}) {
      if (Lowered(cpuState) == Lowered(name)) meant = name;
    }
    findings.push_back("line " + Decimal(lineOfKey[CpuStateKey]) + ": CPU-State..: " +
                       Quoted(cpuState) + " names no state the sensor can ask for: write " + meant +
                       ": the sensor run reports Error 1007");
  }
  if (connectionLine) CheckConnectionLine(values, lineOfKey, logo, findings);
  // Value lines are channels too, and the CPU's state one more: a form
  // shows only so many.
  bool stateChannel = lineOfKey.count(CpuStateKey) != 0 && CpuStateNameValid(cpuState);
  int counters = countersRead ? std::max(state.Count, 0) : 0;
  int channels = counters + valueLines + (stateChannel ? 1 : 0);
  std::vector<std::string> parts;
  if (valueLines > 0) parts.push_back(Decimal(valueLines) + " value lines");
  if (countersRead) {
    parts.push_back(valueLines > 0 ? "the window's counters"
                                   : "the window's " + Decimal(counters) + " counters");
  }
  if (stateChannel) parts.push_back("the CPU state");
  std::string channelText = valueLines == 0 && !stateChannel
                                ? "No=" + Decimal(state.Count)
                                : Decimal(channels) + " channels (" + ListText(parts, "and") + ")";
  std::string what = valueLines == 0 ? "the window" : "the lines";
  if (state.Flavour == OutputFlavour::Xml && channels > PrtgChannelLimit) {
    findings.push_back(channelText + ": PRTG shows at most " + Decimal(PrtgChannelLimit) +
                       " channels per sensor; split " + what + " over several sensors");
  }
  if (state.Flavour == OutputFlavour::Statistic && channels > StatisticChannelLimit) {
    std::string shown = stateChannel ? "the CPU state and the first " +
                                           Decimal(StatisticChannelLimit - 1) + " others"
                                     : "the first " + Decimal(StatisticChannelLimit) + " channels";
    findings.push_back(channelText + ": the Statistic form shows " + shown +
                       "; its host does not get the rest, which the summary line names");
  }
  return findings;
}
