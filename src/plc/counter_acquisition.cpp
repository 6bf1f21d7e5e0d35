#include "plc/counter_acquisition.h"

#include <algorithm>

#include "base/text.h"
#include "plc/plc_connection.h"
#include "profile/limits.h"
#include "report/result_output.h"
#include "report/trace_log.h"

namespace {

// Header, function and item overhead of a read reply.
constexpr int ReplyOverhead = 18;
// S7 addresses counters with 24 bits.
constexpr int64_t HighestCounter = 0xFFFFFF;
constexpr int DumpBytesPerLine = 16;
constexpr size_t ShortDumpWidth = 40;

int HexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return 0;
}

int ReadSlice(S7Object client, int64_t start, int32_t items, std::vector<uint8_t>& scratch,
              std::vector<uint8_t>& window, size_t offset) {
  size_t bytes = items > 0 ? static_cast<size_t>(items) * 2 : 0;
  // Only a slice that read reaches the window: a counter the PLC did not
  // send must never show the value an earlier slice left here.
  std::fill_n(scratch.begin(), bytes, 0);
  int code = Cli_CTRead(client, static_cast<int>(start), items, scratch.data());
  if (code == 0) std::copy_n(scratch.begin(), bytes, window.begin() + offset);
  return code;
}

}  // namespace

int CountersPerReply(int negotiatedPdu) { return (negotiatedPdu - ReplyOverhead) / 2; }

int ReadCounterWindow(S7Object client, int32_t start, int32_t items, std::vector<uint8_t>& window) {
  std::vector<uint8_t> scratch(LargestReadReply);
  window.assign(items > 0 ? static_cast<size_t>(items) * 2 : 0, 0);
  // An empty or negative window is the library's to judge.
  if (items <= 0) return ReadSlice(client, start, items, scratch, window, 0);
  // The library sends the low 24 bits of a counter number and would quietly
  // read another counter for anything beyond them.
  if (start < 0 || static_cast<int64_t>(start) + items - 1 > HighestCounter) {
    return static_cast<int>(errCliInvalidParams);
  }
  int perReply = CountersPerReply(ReadPduLength(client));
  // The library never advances through a window none of whose counters fits
  // one reply, so it is not asked at all.
  if (perReply <= 0) return static_cast<int>(errCliSizeOverPDU);
  // The library's own slicing advances later slices by bytes, not counters,
  // and reads the wrong ones: each slice here asks for its own start.
  for (int32_t done = 0; done < items; done += perReply) {
    int32_t slice = std::min(perReply, items - done);
    int code = ReadSlice(client, static_cast<int64_t>(start) + done, slice, scratch, window,
                         static_cast<size_t>(done) * 2);
    if (code != 0) return code;
  }
  return 0;
}

void DumpBuffer(RunState& state, const uint8_t* buffer, int64_t size) {
  static const char digits[] = "0123456789ABCDEF";
  state.BufferHex.clear();
  std::string line;
  for (int64_t i = 0; i < size; ++i) {
    std::string pair{digits[buffer[i] >> 4], digits[buffer[i] & 0x0F]};
    state.BufferHex += pair;
    line += pair + " ";
    if ((i + 1) % DumpBytesPerLine == 0) {
      WriteTrace(state, "DMP " + line);
      line.clear();
    }
  }
  if (line.empty()) return;
  while (line.size() < ShortDumpWidth) line += " ..";
  WriteTrace(state, "DMP " + line);
}

std::string TypeOverride(const std::string& paramLine) {
  std::string line = paramLine + " ";
  std::string type;
  if (Contains(line, ",Int ")) type = "Int";
  if (Contains(line, ",Bcd ")) type = "Bcd";
  if (Contains(line, ",Int,")) type = "Int";
  if (Contains(line, ",Bcd,")) type = "Bcd";
  return type;
}

std::string CounterTypeOf(const std::string& counterLine) {
  size_t after = 0;
  return CounterTypeWord(counterLine, after) == "Bcd" ? "Bcd" : "Int";
}

void SplitCounterLine(const std::string& counterLine, std::string& name, std::string& unit) {
  size_t separator = counterLine.find(';');
  if (separator == std::string::npos) {
    name = counterLine;
    unit = "";
    return;
  }
  name = counterLine.substr(0, separator);
  unit = Before(counterLine.substr(separator + 1), ";");
}

int32_t IntValue(const std::string& hexDigits) {
  int32_t value = 0;
  for (char digit : hexDigits.substr(0, 4)) value = value * 16 + HexValue(digit);
  return value;
}

bool BcdValue(const std::string& hexDigits, int32_t& value) {
  return TryWholeNumber(hexDigits.substr(1, 3), value);
}

std::string CounterType(const RunState& state, int32_t index) {
  std::string override = TypeOverride(state.ParamLine);
  return override.empty() ? CounterTypeOf(state.CounterTable[static_cast<size_t>(index)])
                          : override;
}

bool DecodeCounter(const std::string& type, const std::string& hexDigits, int32_t& value) {
  if (type == "Int") {
    value = IntValue(hexDigits);
    return true;
  }
  // Digits A to F are no count: better no channel than a made-up number.
  return BcdValue(hexDigits, value);
}

void ReadCounters(RunState& state, int32_t start, int32_t items, int64_t size) {
  WriteTrace(state, "SET " + state.Area + " Start=" + Decimal(start) + ", Items=" + Decimal(items) +
                        ", Size=" + Decimal(size));
  std::vector<uint8_t> window;
  int code = ReadCounterWindow(state.PlcClient, start, items, window);
  if (!CheckResult(state, code, state.Area + "-Read")) return;
  DumpBuffer(state, window.data(), std::min<int64_t>(size, static_cast<int64_t>(window.size())));

  std::string override = TypeOverride(state.ParamLine);
  bool traceDigits = Contains(state.ParamLine + " ", ",Trace ");
  for (int32_t i = 0; i < items; ++i) {
    const std::string& counterLine = state.CounterTable[static_cast<size_t>(i)];
    std::string hexDigits = CutAt(state.BufferHex, static_cast<size_t>(i) * 4, 4);
    std::string type = CounterType(state, i);
    if (type == "Bcd" && traceDigits) WriteTrace(state, "->" + hexDigits.substr(1, 3));
    std::string name;
    std::string unit;
    SplitCounterLine(counterLine, name, unit);
    if (!override.empty()) unit = override;
    std::string channel = "Z" + Decimal(static_cast<long long>(state.TableBase) + i) + ": " + name;
    int32_t value = 0;
    if (!DecodeCounter(type, hexDigits, value)) {
      ReportUndecodedCounter(state, channel, hexDigits);
      continue;
    }
    ChannelMarks marks;
    marks.Limits = state.CounterLimits[static_cast<size_t>(i)];
    WriteChannel(state, channel, Decimal(value), unit, marks);
  }
}
