// How the value lines are read: in the fewest requests the negotiated PDU
// and the protocol's 20 items per request allow. Bytes of one area or data
// block that overlap or touch are read as one range; a gap between values
// is read along only where that saves a request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/run_state.h"

// One item of a request: a range of bytes of one area or data block, and
// the value lines (their index in the run's list) it carries.
struct ReadItem {
  ValueArea Area = ValueArea::DataBlock;
  int32_t Block = 0;
  int32_t Start = 0;
  int32_t Size = 0;
  std::vector<size_t> Values;
};

struct ReadRequest {
  std::vector<ReadItem> Items;
};

// The protocol's limit, whatever the PDU.
constexpr int MaxItemsPerRequest = 20;

// The requests that read every value at a negotiated PDU length, items
// ordered by area, block and byte (but an odd-sized one that must go last to
// spare its fill byte). No item reads before the first or past the last byte
// a value needs, and no value is cut between items. False, with no plan,
// when one value alone does not fit a reply of that length.
bool PlanReads(const std::vector<ValueLine>& values, int negotiatedPdu,
               std::vector<ReadRequest>& plan);
// Bytes of a read request and of its reply with these items, as the PDU
// counts them.
int RequestBytes(const ReadRequest& request);
int ReplyBytes(const ReadRequest& request);
// "DB5.DBB0 Size=12", "MB20 Size=2"; a LOGO!'s V memory "VB0 Size=4";
// timers by number and count, "T5 Count=3".
std::string ReadItemText(const ReadItem& item, bool logo);
// The first of the value lines (in profile order) an item or a request
// carries: the read's failure is named by its address.
size_t FirstValueOf(const ReadItem& item);
size_t FirstValueOf(const ReadRequest& request);
