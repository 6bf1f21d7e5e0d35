#include "plc/value_acquisition.h"

#include <algorithm>

#include "base/text.h"
#include "plc/counter_acquisition.h"
#include "plc/plc_connection.h"
#include "plc/value_decoding.h"
#include "report/result_output.h"
#include "report/trace_log.h"

namespace {

int AreaCode(ValueArea area) {
  switch (area) {
    case ValueArea::Marker:
      return S7AreaMK;
    case ValueArea::Input:
      return S7AreaPE;
    case ValueArea::Output:
      return S7AreaPA;
    case ValueArea::Timer:
      return S7AreaTM;
    case ValueArea::DataBlock:
      break;
  }
  return S7AreaDB;
}

std::string RequestText(const ReadRequest& request, bool logo) {
  std::string text;
  for (const ReadItem& item : request.Items) {
    text += (text.empty() ? "" : ", ") + ReadItemText(item, logo);
  }
  return text;
}

// Each value's bytes, taken from the item that carries it.
void TakeValueBytes(const std::vector<ValueLine>& values, const ReadItem& item,
                    const std::vector<uint8_t>& data, std::vector<std::vector<uint8_t>>& bytes) {
  for (size_t index : item.Values) {
    auto first = data.begin() + (values[index].Byte - item.Start);
    bytes[index].assign(first, first + values[index].Width);
  }
}

// Each value's bytes go into ValueBytes, where the check shows them too.
// After an item the CPU refused the later requests are still asked: an
// optimized or missing DB's items may fall into several of them, and the
// refusal is named by the first value line in profile order that any
// refused item carries.
bool ReadPlan(RunState& state, const std::vector<ReadRequest>& plan) {
  bool logo = IsLogo(state);
  int refusal = 0;
  size_t refused = 0;
  for (const ReadRequest& request : plan) {
    WriteTrace(state, "SET Read " + RequestText(request, logo));
    std::vector<std::vector<uint8_t>> data;
    std::vector<int> itemCodes;
    int code = ReadRequestItems(state.PlcClient, request, data, itemCodes);
    bool itemRefused = false;
    for (size_t i = 0; i < request.Items.size(); ++i) {
      if (itemCodes[i] == 0) continue;
      itemRefused = true;
      const ReadItem& item = request.Items[i];
      state.RefusedValueLines.insert(state.RefusedValueLines.end(), item.Values.begin(),
                                     item.Values.end());
      if (refusal == 0 || FirstValueOf(item) < refused) {
        refusal = itemCodes[i];
        refused = FirstValueOf(item);
      }
    }
    if (itemRefused) continue;
    // A failure of the whole request, after a refusal, leaves the refusal
    // to be reported: the link may be gone, the CPU's answer stands.
    if (code != 0 && refusal != 0) break;
    state.FailedValueLine = FirstValueOf(request);
    if (!CheckResult(state, code, state.ValueLines[state.FailedValueLine].Address + "-Read")) {
      return false;
    }
    for (size_t i = 0; i < request.Items.size(); ++i) {
      DumpBuffer(state, data[i].data(), static_cast<int64_t>(data[i].size()));
      TakeValueBytes(state.ValueLines, request.Items[i], data[i], state.ValueBytes);
    }
  }
  if (refusal == 0) return true;
  std::sort(state.RefusedValueLines.begin(), state.RefusedValueLines.end());
  state.FailedValueLine = refused;
  CheckResult(state, refusal, state.ValueLines[refused].Address + "-Read");
  return false;
}

}  // namespace

bool ReadsCounterWindow(const RunState& state) {
  return state.ValueLines.empty() || state.WindowGiven;
}

int ReadRequestItems(S7Object client, const ReadRequest& request,
                     std::vector<std::vector<uint8_t>>& data, std::vector<int>& itemCodes) {
  size_t count = request.Items.size();
  itemCodes.assign(count, 0);
  // The items read into one buffer, one after the other, with a reply's
  // largest to spare behind the last: what a reply claims beyond an item can
  // never reach past the buffer, and the library copies the next item over
  // it. A buffer that large per item cost a run of many items more time
  // than its reads.
  std::vector<size_t> offsets(count);
  size_t total = LargestReadReply;
  for (size_t i = 0; i < count; ++i) {
    offsets[i] = total - LargestReadReply;
    total += static_cast<size_t>(request.Items[i].Size);
  }
  std::vector<uint8_t> scratch(total);
  std::vector<TS7DataItem> items(count);
  for (size_t i = 0; i < count; ++i) {
    const ReadItem& item = request.Items[i];
    items[i].Area = AreaCode(item.Area);
    items[i].WordLen = S7WLByte;
    items[i].Result = 0;
    items[i].DBNumber = item.Block;
    items[i].Start = item.Start;
    items[i].Amount = item.Size;
    // Timers are asked for by number and count, a word each.
    if (item.Area == ValueArea::Timer) {
      items[i].WordLen = S7WLTimer;
      items[i].Start = item.Start / 2;
      items[i].Amount = item.Size / 2;
    }
    items[i].pdata = scratch.data() + offsets[i];
  }
  int code = Cli_ReadMultiVars(client, items.data(), static_cast<int>(count));
  data.assign(count, std::vector<uint8_t>());
  if (code != 0) return code;
  for (size_t i = 0; i < count; ++i) {
    itemCodes[i] = items[i].Result;
    if (items[i].Result != 0) continue;
    auto first = scratch.begin() + static_cast<std::ptrdiff_t>(offsets[i]);
    data[i].assign(first, first + request.Items[i].Size);
  }
  return 0;
}

std::string ValueChannelName(const ValueLine& value) { return value.Address + ": " + value.Name; }

void ReadValues(RunState& state) {
  int negotiated = ReadPduLength(state.PlcClient);
  std::vector<ReadRequest> plan;
  state.ValueBytes.assign(state.ValueLines.size(), std::vector<uint8_t>());
  state.FailedValueLine = 0;
  state.RefusedValueLines.clear();
  if (!PlanReads(state.ValueLines, negotiated, plan)) {
    CheckResult(state, static_cast<int>(errCliSizeOverPDU), state.ValueLines[0].Address + "-Read");
    return;
  }
  if (!ReadPlan(state, plan)) return;

  // Every value is decoded before any channel goes out: a host must not
  // take part of the values for all of them.
  std::vector<DecodedValue> decoded;
  for (size_t i = 0; i < state.ValueLines.size(); ++i) {
    decoded.push_back(DecodeValue(state.ValueLines[i], state.ValueBytes[i].data()));
    if (!decoded.back().Fault.empty()) {
      std::string fault = state.ValueLines[i].Address + ": " + decoded.back().Fault;
      WriteTrace(state, "VAL " + fault);
      ReportError(state, fault);
      return;
    }
  }
  for (size_t i = 0; i < state.ValueLines.size(); ++i) {
    const ValueLine& value = state.ValueLines[i];
    ChannelMarks marks;
    marks.Floating = decoded[i].Floating;
    marks.Limits = value.Limits;
    WriteChannel(state, ValueChannelName(value), decoded[i].Text, value.Unit, marks);
  }
}
