#include "plc_server.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace plcsim {

namespace {

// The callback's refusals, which our patch of the server turns into the item
// codes of the same value.
constexpr int kAddressOutOfRange = 0x05;
constexpr int kItemNotAvailable = 0x0A;

// Transport sizes a client may ask for that snap7.h does not name.
constexpr int kWordLenChar = 0x03;
constexpr int kWordLenInt = 0x05;
constexpr int kWordLenDInt = 0x07;

std::string ServerErrorText(int code) {
  char text[256] = {};
  Srv_ErrorText(code, text, sizeof text);
  const std::string message = text;
  // Snap7 starts its texts with a blank meant to follow its own prefixes.
  return message.substr(std::min(message.find_first_not_of(' '), message.size()));
}

}  // namespace

PlcServer::PlcServer(const CounterBank& counters, const PlcMemory& memory, ReadFaults faults)
    : counters_(counters), memory_(memory), faults_(faults), server_(Srv_Create()) {
  // Snap7's own counter addressing takes a read of counter N from byte N/2 of
  // a registered area, so a plain area would answer with the wrong words. The
  // callback instead gets the true counter number and count, and registering
  // it switches the server to serve every area through it alone.
  Srv_SetRWAreaCallback(server_, &PlcServer::OnReadWrite, this);
}

PlcServer::~PlcServer() {
  Stop();
  Srv_Destroy(&server_);
}

bool PlcServer::ForcePduLength(int length) {
  return Srv_SetParam(server_, p_i32_PDURequest, &length) == 0;
}

void PlcServer::ReportState(int modeByte) { Srv_SetCpuStatus(server_, modeByte); }

void PlcServer::Start(const std::string& address, std::uint16_t port) {
  Srv_SetParam(server_, p_u16_LocalPort, &port);
  const int result = Srv_StartTo(server_, address.c_str());
  if (result != 0) {
    throw std::runtime_error("the S7 server cannot listen on " + address + ":" +
                             std::to_string(port) + ": " + ServerErrorText(result));
  }
}

void PlcServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_requested_.notify_all();
  Srv_Stop(server_);
}

int S7API PlcServer::OnReadWrite(void* self, int /*sender*/, int operation, PS7Tag tag,
                                 void* data) {
  // The sensor only reads, so the memory stays exactly what the command
  // line made it: writes are refused like reads of areas the CPU does not have.
  if (operation != OperationRead) return kItemNotAvailable;
  return static_cast<PlcServer*>(self)->ServeRead(*tag, static_cast<unsigned char*>(data));
}

int PlcServer::ServeRead(const TS7Tag& tag, unsigned char* data) {
  // A refused item is answered with "object does not exist" (0x0A), which
  // is also how a CPU without counters answers a counter read: the area
  // itself is missing, not just the counters asked for.
  const bool startsRequest = StartsRequest(data);
  const bool counters = tag.Area == S7AreaCT && !faults_.NoCounterArea;
  const bool timers = tag.Area == S7AreaTM && !faults_.NoTimerArea;
  const bool memory =
      tag.Area == S7AreaDB || tag.Area == S7AreaMK || tag.Area == S7AreaPE || tag.Area == S7AreaPA;
  if (!counters && !timers && !memory) return kItemNotAvailable;
  // Snap7 runs this callback under one lock for all clients, so a delayed
  // read holds back the reads of every other client too.
  if (faults_.DelayMs > 0 && startsRequest && !WaitReadDelay()) return kItemNotAvailable;
  if (faults_.Fail) return kItemNotAvailable;
  return ReadItem(tag, data);
}

int PlcServer::ReadItem(const TS7Tag& tag, unsigned char* data) const {
  if (tag.Area == S7AreaCT) {
    return counters_.ReadWords(tag.Start, tag.Size, data) ? 0 : kItemNotAvailable;
  }
  // A bit is served as its byte, which Snap7 then masks; its start counts bits.
  long start = tag.Start;
  long size = tag.Size;
  switch (tag.WordLen) {
    case S7WLTimer:
      // Timers count by number, a word each.
      start *= 2;
      size *= 2;
      break;
    case S7WLBit:
      start = tag.Start / 8;
      size = 1;
      break;
    case S7WLByte:
    case kWordLenChar:
      break;
    case S7WLWord:
    case kWordLenInt:
      size *= 2;
      break;
    case S7WLDWord:
    case kWordLenDInt:
    case S7WLReal:
      size *= 4;
      break;
    default:
      return kAddressOutOfRange;
  }
  switch (ReadMemory(memory_, tag.Area, tag.DBNumber, start, size, data)) {
    case MemoryRead::kServed:
      return 0;
    case MemoryRead::kOutOfRange:
      return kAddressOutOfRange;
    case MemoryRead::kNoSuchObject:
      return kItemNotAvailable;
  }
  return kItemNotAvailable;
}

bool PlcServer::StartsRequest(const unsigned char* data) {
  // Snap7 hands over a request one item at a time and never says which
  // request an item belongs to, but it lays the items of one reply out one
  // after the other in a buffer of the connection's worker thread: an item
  // whose data lies at or before that of the worker's previous item begins a
  // new reply. A request is thus delayed once, however many items it asks for.
  constexpr std::uintptr_t kMostReplyBytes = 65536;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
  const std::thread::id worker = std::this_thread::get_id();
  const auto last = lastItem_.find(worker);
  const bool starts =
      last == lastItem_.end() || at <= last->second || at - last->second > kMostReplyBytes;
  lastItem_[worker] = at;
  return starts;
}

bool PlcServer::WaitReadDelay() {
  std::unique_lock<std::mutex> lock(mutex_);
  return !stop_requested_.wait_for(lock, std::chrono::milliseconds(faults_.DelayMs),
                                   [this] { return stopping_; });
}

}  // namespace plcsim
