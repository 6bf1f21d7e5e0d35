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

// What one request may hold at the negotiated PDU: items, the bytes of its
// reply after the headers, and the bytes of one item.
struct RequestRoom {
  int Items = 0;
  int32_t ReplyBytes = 0;
  int32_t ItemBytes = 0;
};

RequestRoom RoomAt(int negotiatedPdu) {
  RequestRoom room;
  int fitting = (negotiatedPdu - RequestHeader - RequestParameters) / RequestItem;
  // A PDU too small for even one item's request is the library's to refuse.
  room.Items = std::max(1, std::min(MaxItemsPerRequest, fitting));
  room.ReplyBytes = negotiatedPdu - ReplyHeader - ReplyParameters;
  room.ItemBytes = room.ReplyBytes - ReplyItemHead;
  return room;
}

// Bytes of one area or block that values share: they must be read by one
// item. Only an item's largest size ends it early, reading the shared bytes
// twice rather than not at all.
struct Segment {
  int Group = 0;  // the area or block, numbered in address order
  ValueArea Area = ValueArea::DataBlock;
  int32_t Block = 0;
  int32_t Start = 0;
  int32_t End = 0;
  std::vector<size_t> Values;
};

std::vector<Segment> SegmentsOf(const std::vector<ValueLine>& values, int32_t itemBytes) {
  std::vector<Segment> segments;
  const ValueLine* previous = nullptr;
  int group = -1;
  for (size_t index : ByAddress(values)) {
    const ValueLine& value = values[index];
    bool sameBlock =
        previous != nullptr && previous->Area == value.Area && previous->Block == value.Block;
    if (!sameBlock) ++group;
    previous = &value;
    if (sameBlock) {
      Segment& last = segments.back();
      int32_t end = std::max(last.End, EndOf(value));
      if (value.Byte < last.End && end - last.Start <= itemBytes) {
        last.End = end;
        last.Values.push_back(index);
        continue;
      }
    }
    Segment segment;
    segment.Group = group;
    segment.Area = value.Area;
    segment.Block = value.Block;
    segment.Start = value.Byte;
    segment.End = EndOf(value);
    segment.Values.push_back(index);
    segments.push_back(segment);
  }
  return segments;
}

// Whether a segment may only begin an item: the first of its block.
bool BeginsBlock(const std::vector<Segment>& segments, size_t i) {
  return i == 0 || segments[i - 1].Group != segments[i].Group;
}

// The fewest requests any plan can take, from what the segments from the
// i-th on cost at the least: the items they must begin, and their bytes
// when each joins the item before it wherever it may, lowered by the cuts
// that pay (an item's head costs 4 bytes, a cut saves its gap). Any plan
// needs as many free items and free reply bytes.
struct SuffixCost {
  std::vector<int> Items;
  std::vector<int32_t> Bytes;
  // Per suffix, the savings of its best cuts, the best first, summed.
  std::vector<std::vector<int32_t>> CutSavings;
};

SuffixCost SuffixCostOf(const std::vector<Segment>& segments) {
  size_t count = segments.size();
  SuffixCost cost;
  cost.Items.assign(count + 1, 0);
  cost.Bytes.assign(count + 1, 0);
  cost.CutSavings.assign(count + 1, std::vector<int32_t>(1, 0));
  // What each cut that pays changes the bytes by, the most saving first.
  std::vector<int32_t> savings;
  for (size_t i = count; i-- > 0;) {
    const Segment& segment = segments[i];
    cost.Items[i] = cost.Items[i + 1];
    cost.Bytes[i] = cost.Bytes[i + 1];
    if (BeginsBlock(segments, i)) {
      ++cost.Items[i];
      cost.Bytes[i] += ReplyItemHead + segment.End - segment.Start;
    } else {
      int32_t previousEnd = segments[i - 1].End;
      cost.Bytes[i] += segment.End - previousEnd;
      int32_t change = ReplyItemHead - (segment.Start - previousEnd);
      if (change < 0) {
        savings.insert(std::upper_bound(savings.begin(), savings.end(), change), change);
      }
    }
    std::vector<int32_t>& sums = cost.CutSavings[i];
    for (int32_t change : savings) sums.push_back(sums.back() + change);
  }
  return cost;
}

int LowerBound(const SuffixCost& cost, const RequestRoom& room) {
  int requests = std::max(1, (cost.Items[0] + room.Items - 1) / room.Items);
  for (;; ++requests) {
    int spareItems = requests * room.Items - cost.Items[0];
    const std::vector<int32_t>& sums = cost.CutSavings[0];
    size_t cuts = std::min(sums.size() - 1, static_cast<size_t>(spareItems));
    if (cost.Bytes[0] + sums[cuts] <= static_cast<int32_t>(requests) * room.ReplyBytes) {
      return requests;
    }
  }
}

// A depth-first search for a plan of a given number of requests, segment
// by segment in address order: each joins the item of the one before it or
// begins an item in one of the requests. Its requests' closed items, the
// open item (the latest), and where each segment went.
struct Search {
  const std::vector<Segment>* Segments = nullptr;
  const SuffixCost* Cost = nullptr;
  RequestRoom Room;
  int Requests = 0;
  int Used = 0;
  std::vector<int> Items;  // with the open item
  std::vector<int32_t> HeadsAndBytes;
  std::vector<int> OddItems;
  int AllItems = 0;
  int OpenRequest = -1;
  int32_t OpenStart = 0;
  int32_t OpenEnd = 0;
  std::vector<int> RequestOf;
  std::vector<bool> BeginsItem;
  long Steps = 0;
  long StepLimit = 0;
  // Gaps up to this many bytes are read along before a new item is tried.
  int32_t JoinedGap = 0;
};

enum class Outcome { Found, None, GaveUp };

int32_t Padding(int oddItems) { return oddItems > 0 ? oddItems - 1 : 0; }

// The reply bytes of a request, its odd items padded but one, which goes
// last.
int32_t ReplyLoad(const Search& search, int request) {
  int32_t bytes = search.HeadsAndBytes[request];
  int odd = search.OddItems[request];
  if (request == search.OpenRequest) {
    int32_t size = search.OpenEnd - search.OpenStart;
    bytes += ReplyItemHead + size;
    odd += size % 2;
  }
  return bytes + Padding(odd);
}

// Whether the segments from the next-th on can still fit: into the free
// items of all requests, and the free bytes of those that can still take
// an item or hold the open item, which may grow. The open item counts
// without its fill byte, as it may grow to even size.
bool RestMayFit(const Search& search, size_t next) {
  int freeItems = search.Requests * search.Room.Items - search.AllItems;
  int32_t freeBytes = 0;
  for (int r = 0; r < search.Requests; ++r) {
    if (search.Items[r] < search.Room.Items || r == search.OpenRequest) {
      freeBytes += search.Room.ReplyBytes - search.HeadsAndBytes[r] - Padding(search.OddItems[r]);
    }
  }
  if (search.OpenRequest >= 0) freeBytes -= ReplyItemHead + search.OpenEnd - search.OpenStart;
  const SuffixCost& cost = *search.Cost;
  int spareItems = freeItems - cost.Items[next];
  if (spareItems < 0) return false;
  const std::vector<int32_t>& sums = cost.CutSavings[next];
  size_t cuts = std::min(sums.size() - 1, static_cast<size_t>(spareItems));
  return cost.Bytes[next] + sums[cuts] <= freeBytes;
}

// The open item joins its request's closed items, or leaves them again.
void CloseOpenItem(Search& search, int sign) {
  int request = search.OpenRequest;
  if (request < 0) return;
  int32_t size = search.OpenEnd - search.OpenStart;
  search.HeadsAndBytes[request] += sign * (ReplyItemHead + size);
  search.OddItems[request] += sign * (size % 2);
}

Outcome Place(Search& search, size_t i);

Outcome JoinOpenItem(Search& search, size_t i) {
  const Segment& segment = (*search.Segments)[i];
  int32_t end = std::max(search.OpenEnd, segment.End);
  if (end - search.OpenStart > search.Room.ItemBytes) return Outcome::None;
  int32_t openEnd = search.OpenEnd;
  search.OpenEnd = end;
  Outcome outcome = Outcome::None;
  if (ReplyLoad(search, search.OpenRequest) <= search.Room.ReplyBytes &&
      RestMayFit(search, i + 1)) {
    search.RequestOf[i] = search.OpenRequest;
    search.BeginsItem[i] = false;
    outcome = Place(search, i + 1);
  }
  search.OpenEnd = openEnd;
  return outcome;
}

Outcome BeginItem(Search& search, size_t i, int request) {
  if (search.Items[request] >= search.Room.Items) return Outcome::None;
  const Segment& segment = (*search.Segments)[i];
  int openRequest = search.OpenRequest;
  int32_t openStart = search.OpenStart;
  int32_t openEnd = search.OpenEnd;
  int used = search.Used;
  CloseOpenItem(search, 1);
  search.OpenRequest = request;
  search.OpenStart = segment.Start;
  search.OpenEnd = segment.End;
  ++search.Items[request];
  ++search.AllItems;
  search.Used = std::max(used, request + 1);
  Outcome outcome = Outcome::None;
  if (ReplyLoad(search, request) <= search.Room.ReplyBytes && RestMayFit(search, i + 1)) {
    search.RequestOf[i] = request;
    search.BeginsItem[i] = true;
    outcome = Place(search, i + 1);
  }
  --search.Items[request];
  --search.AllItems;
  search.Used = used;
  search.OpenRequest = openRequest;
  search.OpenStart = openStart;
  search.OpenEnd = openEnd;
  CloseOpenItem(search, -1);
  return outcome;
}

// Bytes that touch or overlap, and gaps up to the search's JoinedGap, are
// joined first; across a wider gap a new item is tried first. A new item
// goes into the open item's request first, then the others in order, then
// one not yet used: the requests are alike, one empty one stands for all.
Outcome Place(Search& search, size_t i) {
  const std::vector<Segment>& segments = *search.Segments;
  if (i == segments.size()) return Outcome::Found;
  if (++search.Steps > search.StepLimit) return Outcome::GaveUp;
  bool mayJoin = !BeginsBlock(segments, i);
  bool joinFirst = mayJoin && segments[i].Start - search.OpenEnd <= search.JoinedGap;
  Outcome outcome = Outcome::None;
  if (joinFirst) outcome = JoinOpenItem(search, i);
  if (outcome == Outcome::None && search.OpenRequest >= 0) {
    outcome = BeginItem(search, i, search.OpenRequest);
  }
  int last = std::min(search.Used, search.Requests - 1);
  for (int request = 0; request <= last && outcome == Outcome::None; ++request) {
    if (request != search.OpenRequest) outcome = BeginItem(search, i, request);
  }
  if (outcome == Outcome::None && mayJoin && !joinFirst) outcome = JoinOpenItem(search, i);
  return outcome;
}

// Where the search for one number of requests gives up: the plans of real
// profiles are found in about a step per value, and a plan must cost far
// less than the read it plans.
constexpr long SearchSteps = 600;
// The second search, for a plan with fewer gaps read, is a nicety.
constexpr long FewerGapsSteps = 300;

void StartSearch(Search& search, int requests) {
  search.Requests = requests;
  search.Used = 0;
  search.Items.assign(static_cast<size_t>(requests), 0);
  search.HeadsAndBytes.assign(static_cast<size_t>(requests), 0);
  search.OddItems.assign(static_cast<size_t>(requests), 0);
  search.AllItems = 0;
  search.OpenRequest = -1;
  search.Steps = 0;
}

Outcome SearchPlan(Search& search, int requests, int32_t joinedGap, long steps) {
  StartSearch(search, requests);
  search.JoinedGap = joinedGap;
  search.StepLimit = steps;
  return Place(search, 0);
}

// The plan when the search gives up, always valid: items of touching bytes
// filled into requests in address order, a new one when the next does not
// fit.
void NextFit(Search& search) {
  const std::vector<Segment>& segments = *search.Segments;
  StartSearch(search, 0);
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& segment = segments[i];
    if (!BeginsBlock(segments, i) && segment.Start <= search.OpenEnd) {
      int32_t openEnd = search.OpenEnd;
      search.OpenEnd = std::max(openEnd, segment.End);
      if (search.OpenEnd - search.OpenStart <= search.Room.ItemBytes &&
          ReplyLoad(search, search.OpenRequest) <= search.Room.ReplyBytes) {
        search.RequestOf[i] = search.OpenRequest;
        search.BeginsItem[i] = false;
        continue;
      }
      search.OpenEnd = openEnd;
    }
    CloseOpenItem(search, 1);
    int request = search.Requests - 1;
    search.OpenStart = segment.Start;
    search.OpenEnd = segment.End;
    search.OpenRequest = request;
    if (request < 0 || search.Items[request] >= search.Room.Items ||
        ReplyLoad(search, request) > search.Room.ReplyBytes) {
      request = search.Requests++;
      search.Items.push_back(0);
      search.HeadsAndBytes.push_back(0);
      search.OddItems.push_back(0);
      search.OpenRequest = request;
    }
    ++search.Items[request];
    search.RequestOf[i] = request;
    search.BeginsItem[i] = true;
  }
}

// Gaps the search reads along first, tried in turn: up to an item's head,
// which reading along never costs more bytes than; then as the bytes bound
// has it, every gap but the largest ones the spare items can cut; then
// fewer cuts still, as the requests' edges need items too.
std::vector<int32_t> GapsToJoin(const std::vector<Segment>& segments, const SuffixCost& cost,
                                const RequestRoom& room, int requests) {
  std::vector<int32_t> gaps;
  for (size_t i = 1; i < segments.size(); ++i) {
    if (!BeginsBlock(segments, i)) gaps.push_back(segments[i].Start - segments[i - 1].End);
  }
  std::sort(gaps.rbegin(), gaps.rend());
  std::vector<int32_t> joined = {ReplyItemHead};
  int spare = requests * room.Items - cost.Items[0];
  for (int fewer : {0, 1, 2, 4, 8, 16}) {
    int cuts = spare - fewer;
    if (cuts < 0 || static_cast<size_t>(cuts) >= gaps.size()) continue;
    int32_t gap = std::max(gaps[static_cast<size_t>(cuts)], ReplyItemHead);
    if (std::find(joined.begin(), joined.end(), gap) == joined.end()) joined.push_back(gap);
  }
  return joined;
}

// Whether a request holds its items, an odd-sized one last.
bool Holds(const ReadRequest& request, const RequestRoom& room) {
  int32_t bytes = 0;
  int odd = 0;
  for (const ReadItem& item : request.Items) {
    bytes += ReplyItemHead + item.Size;
    odd += item.Size % 2;
  }
  return static_cast<int>(request.Items.size()) <= room.Items &&
         bytes + Padding(odd) <= room.ReplyBytes;
}

// Gaps a plan reads along without need, where its request holds the two
// items instead: an item's values are in address order.
void SplitNeedlessGaps(const std::vector<ValueLine>& values, const RequestRoom& room,
                       std::vector<ReadRequest>& plan) {
  for (ReadRequest& request : plan) {
    for (size_t i = 0; i < request.Items.size(); ++i) {
      const ReadItem item = request.Items[i];
      int32_t end = 0;
      for (size_t v = 0; v < item.Values.size(); ++v) {
        const ValueLine& value = values[item.Values[v]];
        if (v > 0 && value.Byte > end) {
          ReadItem left = item;
          left.Values.resize(v);
          left.Size = end - left.Start;
          ReadItem right = item;
          right.Values.erase(right.Values.begin(),
                             right.Values.begin() + static_cast<ptrdiff_t>(v));
          right.Start = value.Byte;
          right.Size = item.Start + item.Size - value.Byte;
          ReadRequest split = request;
          split.Items[i] = left;
          split.Items.insert(split.Items.begin() + static_cast<ptrdiff_t>(i) + 1, right);
          if (Holds(split, room)) {
            request = split;
            break;
          }
        }
        end = std::max(end, EndOf(value));
      }
    }
  }
}

// The requests where the search put the segments, items in address order.
std::vector<ReadRequest> PlanOf(const Search& search) {
  const std::vector<Segment>& segments = *search.Segments;
  std::vector<ReadRequest> plan(static_cast<size_t>(search.Requests));
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& segment = segments[i];
    std::vector<ReadItem>& items = plan[static_cast<size_t>(search.RequestOf[i])].Items;
    if (search.BeginsItem[i]) {
      ReadItem item;
      item.Area = segment.Area;
      item.Block = segment.Block;
      item.Start = segment.Start;
      item.Size = 0;
      items.push_back(item);
    }
    ReadItem& item = items.back();
    item.Size = std::max(item.Size, segment.End - item.Start);
    item.Values.insert(item.Values.end(), segment.Values.begin(), segment.Values.end());
  }
  // A search that gave up on fewer requests may leave one empty.
  std::vector<ReadRequest> used;
  for (ReadRequest& request : plan) {
    if (!request.Items.empty()) used.push_back(request);
  }
  return used;
}

// An odd-sized item goes last where its fill byte would not fit.
void OddItemLast(std::vector<ReadRequest>& plan, int negotiatedPdu) {
  for (ReadRequest& request : plan) {
    if (ReplyBytes(request) <= negotiatedPdu) continue;
    std::vector<ReadItem>& items = request.Items;
    size_t odd = items.size();
    while (odd-- > 0 && items[odd].Size % 2 == 0) {
    }
    ReadItem moved = items[odd];
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(odd));
    items.push_back(moved);
  }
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
  RequestRoom room = RoomAt(negotiatedPdu);
  for (const ValueLine& value : values) {
    if (value.Width > room.ItemBytes) return false;
  }
  if (values.empty()) return true;
  std::vector<Segment> segments = SegmentsOf(values, room.ItemBytes);
  SuffixCost cost = SuffixCostOf(segments);
  Search search;
  search.Segments = &segments;
  search.Cost = &cost;
  search.Room = room;
  search.RequestOf.assign(segments.size(), 0);
  search.BeginsItem.assign(segments.size(), true);
  Search fallback = search;
  NextFit(fallback);
  // From the fewest requests any plan could take upwards: the first number
  // the search reaches is the least, unless it gave up on a smaller one.
  // Reading along the short gaps first finds it soonest; a plan of as many
  // requests that reads fewer gaps is preferred where one is found.
  for (int requests = LowerBound(cost, room); requests < fallback.Requests; ++requests) {
    Outcome outcome = Outcome::GaveUp;
    for (int32_t gap : GapsToJoin(segments, cost, room, requests)) {
      outcome = SearchPlan(search, requests, gap, SearchSteps);
      // A search to its end rules the number out, whatever it tried first.
      if (outcome != Outcome::GaveUp) break;
    }
    if (outcome != Outcome::Found) continue;
    Search fewerGaps = search;
    if (SearchPlan(fewerGaps, requests, 0, FewerGapsSteps) == Outcome::Found) {
      plan = PlanOf(fewerGaps);
      OddItemLast(plan, negotiatedPdu);
      return true;
    }
    plan = PlanOf(search);
    SplitNeedlessGaps(values, room, plan);
    OddItemLast(plan, negotiatedPdu);
    return true;
  }
  plan = PlanOf(fallback);
  OddItemLast(plan, negotiatedPdu);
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
