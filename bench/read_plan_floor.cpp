// The fewest read requests any plan can take for a profile's value lines at
// a PDU length, found apart from the sensor's own planning, so that
// bench/value_reads.sh can hold the sensor's plan against it; and what the
// sensor's planning costs.
//
//   read_plan_floor PROFILE PDU [TRACE]   the fewest requests; with the
//       trace of a run, also checks that run's requests ("SET Read" lines)
//       against the values and the PDU
//   read_plan_floor --time PROFILE PDU    microseconds of one plan
//
// The floor is a lower bound that a plan reaches. The bound: each area or
// block is covered by items cut between values, an item costing its bytes
// and a 4-byte head in the reply and 12 bytes in the request; per number of
// items the cheapest cover of every block (a dynamic program), summed over
// the blocks (min-plus), and the fewest requests whose items and reply bytes
// hold that much. The plan that reaches it: the bound's cover, packed first
// fit decreasing; failing that, the run's checked plan.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "plc/read_plan.h"
#include "profile/value_line.h"

namespace {

constexpr int64_t None = std::numeric_limits<int64_t>::max() / 4;

struct Limits {
  int Items = 0;         // per request
  int64_t Reply = 0;     // reply bytes after its headers
  int64_t ItemMost = 0;  // bytes of one item
};

Limits LimitsAt(int pdu) {
  Limits limits;
  // A request of n items is 12 + 12n bytes; the library takes 20 at most.
  limits.Items = std::min(20, (pdu - 12) / 12);
  // A reply has 14 bytes of headers, then per item a 4-byte head, its
  // bytes, and a fill byte after an odd-sized one that is not the last.
  limits.Reply = pdu - 14;
  limits.ItemMost = limits.Reply - 4;
  return limits;
}

// A block's values as ranges, sharing bytes merged: reading shared bytes
// twice never costs less than once.
using Range = std::pair<int64_t, int64_t>;
using BlockKey = std::tuple<int, int32_t>;

std::map<BlockKey, std::vector<Range>> BlocksOf(const std::vector<ValueLine>& values) {
  std::map<BlockKey, std::vector<Range>> blocks;
  for (const ValueLine& value : values) {
    blocks[{static_cast<int>(value.Area), value.Block}].push_back(
        {value.Byte, value.Byte + value.Width});
  }
  for (auto& block : blocks) {
    std::vector<Range>& ranges = block.second;
    std::sort(ranges.begin(), ranges.end());
    std::vector<Range> merged;
    for (const Range& range : ranges) {
      if (!merged.empty() && range.first < merged.back().second) {
        merged.back().second = std::max(merged.back().second, range.second);
      } else {
        merged.push_back(range);
      }
    }
    ranges = merged;
  }
  return blocks;
}

// cost[m]: the fewest reply bytes (heads and data) covering the ranges with
// m items; items[m]: their sizes.
struct Cover {
  std::vector<int64_t> Cost;
  std::vector<std::vector<int64_t>> Items;
};

Cover BlockCover(const std::vector<Range>& ranges, const Limits& limits) {
  size_t n = ranges.size();
  // best[j][m]: the first j ranges in m items; from[j][m]: where the last
  // item begins.
  std::vector<std::vector<int64_t>> best(n + 1, std::vector<int64_t>(n + 1, None));
  std::vector<std::vector<size_t>> from(n + 1, std::vector<size_t>(n + 1, 0));
  best[0][0] = 0;
  for (size_t j = 1; j <= n; ++j) {
    for (size_t i = 0; i < j; ++i) {
      int64_t size = ranges[j - 1].second - ranges[i].first;
      if (size > limits.ItemMost) continue;
      for (size_t m = 1; m <= j; ++m) {
        if (best[i][m - 1] == None) continue;
        int64_t cost = best[i][m - 1] + 4 + size;
        if (cost < best[j][m]) {
          best[j][m] = cost;
          from[j][m] = i;
        }
      }
    }
  }
  Cover cover;
  cover.Cost = best[n];
  cover.Items.resize(n + 1);
  for (size_t m = 1; m <= n; ++m) {
    if (best[n][m] == None) continue;
    size_t j = n;
    for (size_t k = m; k > 0; --k) {
      size_t i = from[j][k];
      cover.Items[m].push_back(ranges[j - 1].second - ranges[i].first);
      j = i;
    }
  }
  return cover;
}

// Every block together: the cheapest bytes per number of items, and the
// item sizes of that cover.
Cover AllBlocks(const std::map<BlockKey, std::vector<Range>>& blocks, const Limits& limits) {
  Cover all;
  all.Cost = {0};
  all.Items = {{}};
  for (const auto& block : blocks) {
    Cover one = BlockCover(block.second, limits);
    Cover joined;
    joined.Cost.assign(all.Cost.size() + one.Cost.size() - 1, None);
    joined.Items.resize(joined.Cost.size());
    for (size_t a = 0; a < all.Cost.size(); ++a) {
      if (all.Cost[a] == None) continue;
      for (size_t b = 1; b < one.Cost.size(); ++b) {
        if (one.Cost[b] == None) continue;
        int64_t cost = all.Cost[a] + one.Cost[b];
        if (cost < joined.Cost[a + b]) {
          joined.Cost[a + b] = cost;
          joined.Items[a + b] = all.Items[a];
          joined.Items[a + b].insert(joined.Items[a + b].end(), one.Items[b].begin(),
                                     one.Items[b].end());
        }
      }
    }
    all = joined;
  }
  return all;
}

bool BoundAllows(const Cover& all, const Limits& limits, int requests) {
  for (size_t m = 1; m < all.Cost.size(); ++m) {
    if (static_cast<int64_t>(m) <= static_cast<int64_t>(requests) * limits.Items &&
        all.Cost[m] <= requests * limits.Reply) {
      return true;
    }
  }
  return false;
}

int64_t ReplyOf(int64_t headsAndBytes, int odd) { return headsAndBytes + (odd > 0 ? odd - 1 : 0); }

// Item sizes packed into requests first fit, the largest first.
bool PacksInto(std::vector<int64_t> sizes, const Limits& limits, int requests) {
  std::sort(sizes.rbegin(), sizes.rend());
  std::vector<int> items(static_cast<size_t>(requests), 0);
  std::vector<int64_t> bytes(static_cast<size_t>(requests), 0);
  std::vector<int> odd(static_cast<size_t>(requests), 0);
  for (int64_t size : sizes) {
    bool placed = false;
    for (size_t r = 0; r < items.size() && !placed; ++r) {
      int oddAfter = odd[r] + static_cast<int>(size % 2);
      if (items[r] < limits.Items && ReplyOf(bytes[r] + 4 + size, oddAfter) <= limits.Reply) {
        ++items[r];
        bytes[r] += 4 + size;
        odd[r] = oddAfter;
        placed = true;
      }
    }
    if (!placed) return false;
  }
  return true;
}

// The fewest requests the bound allows, and whether this program's own
// packing reaches it.
int LowerBound(const Cover& all, const Limits& limits) {
  int requests = 1;
  while (!BoundAllows(all, limits, requests)) ++requests;
  return requests;
}

bool OwnPlanReaches(const Cover& all, const Limits& limits, int requests) {
  for (size_t m = 1; m < all.Cost.size(); ++m) {
    if (all.Cost[m] == None ||
        static_cast<int64_t>(m) > static_cast<int64_t>(requests) * limits.Items) {
      continue;
    }
    if (PacksInto(all.Items[m], limits, requests)) return true;
  }
  return false;
}

// "DB10.DBB0 Size=80, MB20 Size=2" as (area, block, start, size).
struct TracedItem {
  int Area = 0;
  int32_t Block = 0;
  int64_t Start = 0;
  int64_t Size = 0;
};

bool ParseTracedItem(const std::string& text, TracedItem& item) {
  unsigned block = 0;
  long start = 0;
  long size = 0;
  char letter = 0;
  if (std::sscanf(text.c_str(), " DB%u.DBB%ld Size=%ld", &block, &start, &size) == 3) {
    item.Area = static_cast<int>(ValueArea::DataBlock);
    item.Block = static_cast<int32_t>(block);
  } else if (std::sscanf(text.c_str(), " %cB%ld Size=%ld", &letter, &start, &size) == 3) {
    const std::string letters = "MIQ";
    size_t at = letters.find(letter);
    if (at == std::string::npos) return false;
    const ValueArea areas[] = {ValueArea::Marker, ValueArea::Input, ValueArea::Output};
    item.Area = static_cast<int>(areas[at]);
    item.Block = 0;
  } else {
    return false;
  }
  item.Start = start;
  item.Size = size;
  return true;
}

// The run's requests from its trace, checked: every value whole in an item,
// every request and reply within the PDU. The number of requests, or -1.
int CheckedTraceRequests(const std::string& path, const std::vector<ValueLine>& values, int pdu,
                         const Limits& limits) {
  std::ifstream trace(path, std::ios::binary);
  std::string line;
  std::vector<std::vector<TracedItem>> requests;
  while (std::getline(trace, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t at = line.find(" SET Read ");
    if (at == std::string::npos) continue;
    std::vector<TracedItem> items;
    std::stringstream list(line.substr(at + 10));
    std::string text;
    while (std::getline(list, text, ',')) {
      TracedItem item;
      if (!ParseTracedItem(text, item)) {
        std::fprintf(stderr, "read_plan_floor: no item: %s\n", text.c_str());
        return -1;
      }
      items.push_back(item);
    }
    requests.push_back(items);
  }
  for (const std::vector<TracedItem>& items : requests) {
    int64_t reply = 14;
    for (size_t i = 0; i < items.size(); ++i) {
      reply += 4 + items[i].Size + ((i + 1 < items.size() && items[i].Size % 2 == 1) ? 1 : 0);
    }
    if (static_cast<int>(items.size()) > limits.Items ||
        12 + 12 * static_cast<int64_t>(items.size()) > pdu || reply > pdu) {
      std::fprintf(stderr,
                   "read_plan_floor: a request of %zu items, reply %lld bytes, exceeds PDU %d\n",
                   items.size(), static_cast<long long>(reply), pdu);
      return -1;
    }
  }
  for (const ValueLine& value : values) {
    bool carried = false;
    for (const std::vector<TracedItem>& items : requests) {
      for (const TracedItem& item : items) {
        carried = carried ||
                  (item.Area == static_cast<int>(value.Area) && item.Block == value.Block &&
                   item.Start <= value.Byte && value.Byte + value.Width <= item.Start + item.Size);
      }
    }
    if (!carried) {
      std::fprintf(stderr, "read_plan_floor: %s is read by no item\n", value.Address.c_str());
      return -1;
    }
  }
  return static_cast<int>(requests.size());
}

std::vector<ValueLine> ProfileValues(const std::string& path) {
  std::ifstream profile(path, std::ios::binary);
  std::string line;
  std::vector<ValueLine> values;
  while (std::getline(profile, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!IsValueLine(line)) continue;
    ValueLine value;
    value.Text = line;
    std::string fault = ParseValueLine(value, false);
    if (!fault.empty()) {
      std::fprintf(stderr, "read_plan_floor: %s: %s\n", line.c_str(), fault.c_str());
      std::exit(2);
    }
    values.push_back(value);
  }
  return values;
}

int TimePlan(const std::vector<ValueLine>& values, int pdu) {
  std::vector<ReadRequest> plan;
  constexpr int Runs = 2000;
  double fastest = 1e18;
  double total = 0;
  for (int i = 0; i < Runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    PlanReads(values, pdu, plan);
    double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    fastest = std::min(fastest, us);
    total += us;
  }
  std::printf("plan of %zu values at PDU %d: %zu requests, %.1f us mean, %.1f us fastest\n",
              values.size(), pdu, plan.size(), total / Runs, fastest);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool timing = !args.empty() && args[0] == "--time";
  if (timing) args.erase(args.begin());
  if (args.size() < 2 || args.size() > 3) {
    std::fprintf(stderr, "usage: read_plan_floor [--time] PROFILE PDU [TRACE]\n");
    return 2;
  }
  std::vector<ValueLine> values = ProfileValues(args[0]);
  int pdu = std::stoi(args[1]);
  if (values.empty()) {
    std::fprintf(stderr, "read_plan_floor: %s has no value lines\n", args[0].c_str());
    return 2;
  }
  if (timing) return TimePlan(values, pdu);

  Limits limits = LimitsAt(pdu);
  Cover all = AllBlocks(BlocksOf(values), limits);
  int bound = LowerBound(all, limits);
  int traced = -1;
  if (args.size() == 3) {
    traced = CheckedTraceRequests(args[2], values, pdu, limits);
    if (traced < 0) return 1;
  }
  if (OwnPlanReaches(all, limits, bound) || traced == bound) {
    std::printf("%d\n", bound);
    return 0;
  }
  std::fprintf(stderr, "read_plan_floor: at least %d requests, no plan of %d found\n", bound,
               bound);
  return 1;
}
