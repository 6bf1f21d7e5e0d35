#include "profile/profile_reader.h"

#include <algorithm>
#include <stdexcept>

#include "base/text.h"
#include "base/text_file.h"
#include "base/unicode.h"
#include "platform/platform.h"
#include "profile/limits.h"
#include "profile/value_line.h"

namespace {

constexpr size_t KeyLength = ProfileKeyLength;
constexpr size_t ValueLimit = ProfileValueLimit;
constexpr char EndOfFile = 26;  // Ctrl-Z

std::string* FieldOfKey(RunState& state, const std::string& key) {
  if (key == "IP-Addr....: ") return &state.IpAddr;
  if (key == "SPS-Rack...: ") return &state.SpsRack;
  if (key == "SPS-Slot...: ") return &state.SpsSlot;
  if (key == "SPS-Type...: ") return &state.SpsType;
  if (key == "SPS-Local..: ") return &state.SpsLocal;
  if (key == "SPS-Remote.: ") return &state.SpsRemote;
  if (key == "SPS-Profile: ") return &state.SpsProfile;
  if (key == "Description: ") return &state.Description;
  return nullptr;
}

void ApplyCounterLine(RunState& state, const std::string& line, const std::string& source,
                      int64_t lineNumber) {
  std::string where = source + ":" + Decimal(lineNumber);
  size_t separator = line.find(": ");
  if (separator == std::string::npos) {
    throw std::invalid_argument(where + ": counter line \"" + line +
                                "\" has no \": \" after its number");
  }
  int32_t number = WholeNumber(line.substr(3, separator - 3), where + ": counter number");
  int64_t slot = static_cast<int64_t>(number) - state.TableBase;
  if (number < state.Start || slot >= state.Count || slot < 0) return;
  // Read whole or not at all: a cut would drop or change the limits at its end.
  std::string reason = LineLengthFault(line);
  if (reason.empty()) {
    std::string counterLine = line.substr(separator + 2);
    state.CounterTable[static_cast<size_t>(slot)] = counterLine;
    reason = ParseCounterLimits(counterLine, state.CounterLimits[static_cast<size_t>(slot)]);
  }
  if (!reason.empty() && state.CounterLineFault.empty()) {
    state.CounterLineFault = source + " line " + Decimal(lineNumber) + ": " + reason;
  }
}

void ApplyLine(RunState& state, const std::string& line, const std::string& source,
               int64_t lineNumber) {
  if (line.size() >= KeyLength) {
    std::string key = line.substr(0, KeyLength);
    std::string value = CutAtCharacter(line, KeyLength, ValueLimit);
    if (std::string* field = FieldOfKey(state, key)) *field = value;
    if (key == "SPS-ConTyp.: ") state.ConnectionType = ConnectionTypeOfLetter(value);
    if (key == CpuStateKey) {
      state.CpuStateLineGiven = true;
      state.CpuStateAsked = Trimmed(value);
    }
    if (key == ConnectionKey) {
      state.ConnectionLineGiven = true;
      state.ConnectionAsked = Trimmed(value);
    }
  }
  if (IsCounterLine(line)) ApplyCounterLine(state, line, source, lineNumber);
  // Parsed once the whole profile is read: a V address needs SPS-Type.
  if (IsValueLine(line)) {
    ValueLine value;
    value.Text = line;
    value.Source = source;
    value.LineNumber = lineNumber;
    state.ValueLines.push_back(value);
  }
}

// A line as the reader sees it; false when an end-of-file mark (Ctrl-Z)
// ended the file in this line.
bool NormaliseProfileLine(std::string& line, int64_t lineNumber) {
  // Notepad saves UTF-8 with a byte-order mark; it must not hide the first key.
  if (lineNumber == 1 && StartsWith(line, Utf8ByteOrderMark)) line.erase(0, 3);
  size_t endOfFile = line.find(EndOfFile);
  if (endOfFile != std::string::npos) line.erase(endOfFile);
  // A CR belongs to the line end only right before LF; a lone one is dropped.
  line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
  return endOfFile == std::string::npos;
}

std::string FileName(const std::string& path) {
  size_t slash = path.find_last_of(std::string(1, PathSeparator()) + "/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const char* const CpuStateKey = "CPU-State..: ";
const char* const ConnectionKey = "Connection.: ";

const char* const ProfileKeys[ProfileKeyCount] = {
    "IP-Addr....: ", "SPS-Rack...: ", "SPS-Slot...: ", "SPS-Type...: ",
    "SPS-Local..: ", "SPS-Remote.: ", "SPS-ConTyp.: ", "SPS-Profile: ",
    "Description: ", CpuStateKey,     ConnectionKey};

bool IsProfileKey(const std::string& key) {
  return std::find(std::begin(ProfileKeys), std::end(ProfileKeys), key) != std::end(ProfileKeys);
}

bool ProfileValuesComplete(const std::string& address, const std::string& rack,
                           const std::string& slot) {
  return !address.empty() && !rack.empty() && !slot.empty();
}

std::string SpsTypeAsRead(const std::string& written) {
  return StartsWith(written, "S7 - ") ? "S7-" + written.substr(5) : written;
}

int16_t ConnectionTypeOfLetter(const std::string& value) {
  if (value.empty()) return 0;
  size_t position = std::string("POS").find(value[0]);
  return position == std::string::npos ? 0 : static_cast<int16_t>(position + 1);
}

int16_t ConnectionTypeOfName(const std::string& value) {
  for (int16_t type = 1; type <= 3; ++type) {
    if (value == ConnectionNameOfType(type)) return type;
  }
  return 0;
}

const char* ConnectionNameOfType(int16_t connectionType) {
  switch (connectionType) {
    case 1:
      return "PG";
    case 2:
      return "OP";
    case 3:
      return "Basic";
    default:
      return "";
  }
}

std::string LineLengthFault(const std::string& line) {
  if (line.size() <= ProfileLineLimit) return "";
  return "the line is " + Decimal(static_cast<long long>(line.size())) +
         " bytes long, more than the " + Decimal(static_cast<long long>(ProfileLineLimit)) +
         " a counter or value line may hold";
}

bool IsCounterLine(const std::string& line) {
  return line.size() >= 4 && line.compare(0, 3, "* Z") == 0 && line[3] >= '0' && line[3] <= '9';
}

bool ApplyProfileLine(RunState& state, std::string line, int64_t lineNumber,
                      const std::string& source) {
  bool more = NormaliseProfileLine(line, lineNumber);
  ApplyLine(state, line, source, lineNumber);
  return more;
}

std::vector<std::string> ProfileTextLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < content.size()) {
    size_t end = content.find('\n', begin);
    std::string line =
        content.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    begin = end == std::string::npos ? content.size() : end + 1;
    bool more = NormaliseProfileLine(line, static_cast<int64_t>(lines.size()) + 1);
    lines.push_back(line);
    if (!more) break;
  }
  return lines;
}

void ApplyProfileText(RunState& state, const std::string& content, const std::string& source) {
  std::vector<std::string> lines = ProfileTextLines(content);
  for (size_t i = 0; i < lines.size(); ++i) {
    ApplyLine(state, lines[i], source, static_cast<int64_t>(i) + 1);
  }
}

void ReadProfile(RunState& state) {
  TextFile file;
  OpenTextFile(file, state.ProfilePath);
  std::string source = FileName(state.ProfilePath);
  state.ValueLines.clear();
  state.CpuStateAsked.clear();
  state.CpuStateLineGiven = false;
  state.ConnectionAsked.clear();
  state.ConnectionLineGiven = false;
  std::string line;
  int64_t lineNumber = 0;
  try {
    while (ReadTextLine(file, line) && ApplyProfileLine(state, line, ++lineNumber, source)) {
    }
  } catch (const std::invalid_argument&) {
    // A counter number that is no number rejects the profile; its file is
    // not left open behind the failure.
    CloseTextFile(file);
    throw;
  }
  CloseTextFile(file);
}
