#include "plc/read_plan.h"

#include <algorithm>
#include <tuple>

#include "base/text.h"

namespace {

// S7 header of a request, the function and item count, and the 12 bytes
// that name each item's area, block, start and length.
constexpr int RequestHeader = 10;
constexpr int RequestParameters = 2;
constexpr int RequestItem = 12;
// The reply's header is two bytes longer (error class and code); each item's
// data follows a 4-byte head and, but for the last, is padded to even length.
constexpr int ReplyHeader = 12;
constexpr int ReplyParameters = 2;
constexpr int ReplyItemHead = 4;

int32_t EndOf(const ValueLine& value) { return value.Byte + value.Width; }

// Value lines in the order of their bytes: area, block, first byte, and
// profile order among equals.
std::vector<size_t> ByAddress(const std::vector<ValueLine>& values) {
  std::vector<std::tuple<ValueArea, int32_t, int32_t, size_t>> keys;
  for (size_t i = 0; i < values.size(); ++i) {
    keys.emplace_back(values[i].Area, values[i].Block, values[i].Byte, i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<size_t> order;
  for (const auto& key : keys) order.push_back(std::get<3>(key));
  return order;
}

ReadItem ItemOf(const ValueLine& value, size_t index) {
  ReadItem item;
  item.Area = value.Area;
  item.Block = value.Block;
  item.Start = value.Byte;
  item.Size = value.Width;
  item.Values.push_back(index);
  return item;
}

// Ranges of one area or block that overlap or touch become one item, as
// long as one reply still holds it alone.
std::vector<ReadItem> MergedItems(const std::vector<ValueLine>& values, int32_t largestItem) {
  std::vector<ReadItem> items;
  for (size_t index : ByAddress(values)) {
    const ValueLine& value = values[index];
    if (!items.empty()) {
      ReadItem& last = items.back();
      int32_t end = std::max(last.Start + last.Size, EndOf(value));
      if (last.Area == value.Area && last.Block == value.Block &&
          value.Byte <= last.Start + last.Size && end - last.Start <= largestItem) {
        last.Size = end - last.Start;
        last.Values.push_back(index);
        continue;
      }
    }
    items.push_back(ItemOf(value, index));
  }
  return items;
}

bool Fits(const ReadRequest& request, int negotiatedPdu) {
  return static_cast<int>(request.Items.size()) <= MaxItemsPerRequest &&
         RequestBytes(request) <= negotiatedPdu && ReplyBytes(request) <= negotiatedPdu;
}

const char* AreaLetter(ValueArea area) {
  switch (area) {
    case ValueArea::Marker:
      return "M";
    case ValueArea::Input:
      return "I";
    case ValueArea::Output:
      return "Q";
    case ValueArea::Timer:
      return "T";
    case ValueArea::DataBlock:
      break;
  }
  return "DB";
}

}  // namespace

int RequestBytes(const ReadRequest& request) {
  return RequestHeader + RequestParameters + RequestItem * static_cast<int>(request.Items.size());
}

int ReplyBytes(const ReadRequest& request) {
  int bytes = ReplyHeader + ReplyParameters;
  for (size_t i = 0; i < request.Items.size(); ++i) {
    int32_t size = request.Items[i].Size;
    bool padded = i + 1 < request.Items.size() && size % 2 == 1;
    bytes += ReplyItemHead + size + (padded ? 1 : 0);
  }
  return bytes;
}

bool PlanReads(const std::vector<ValueLine>& values, int negotiatedPdu,
               std::vector<ReadRequest>& plan) {
  plan.clear();
  int32_t largestItem = negotiatedPdu - ReplyHeader - ReplyParameters - ReplyItemHead;
  for (const ValueLine& value : values) {
    if (value.Width > largestItem) return false;
  }
  for (ReadItem& item : MergedItems(values, largestItem)) {
    if (!plan.empty()) {
      plan.back().Items.push_back(item);
      if (Fits(plan.back(), negotiatedPdu)) continue;
      plan.back().Items.pop_back();
    }
    ReadRequest request;
    request.Items.push_back(item);
    plan.push_back(request);
  }
  // A PDU too small for even one item's request is the library's to refuse.
  return true;
}

std::string ReadItemText(const ReadItem& item, bool logo) {
  if (item.Area == ValueArea::Timer) {
    return "T" + Decimal(item.Start / 2) + " Count=" + Decimal(item.Size / 2);
  }
  std::string size = " Size=" + Decimal(item.Size);
  if (item.Area != ValueArea::DataBlock) {
    return std::string(AreaLetter(item.Area)) + "B" + Decimal(item.Start) + size;
  }
  if (logo && item.Block == 1) return "VB" + Decimal(item.Start) + size;
  return "DB" + Decimal(item.Block) + ".DBB" + Decimal(item.Start) + size;
}

size_t FirstValueOf(const ReadItem& item) {
  return *std::min_element(item.Values.begin(), item.Values.end());
}

size_t FirstValueOf(const ReadRequest& request) {
  size_t first = FirstValueOf(request.Items.front());
  for (const ReadItem& item : request.Items) first = std::min(first, FirstValueOf(item));
  return first;
}
