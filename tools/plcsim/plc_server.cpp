#include "plc_server.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace plcsim {

namespace {

std::string ServerErrorText(int code) {
  char text[256] = {};
  Srv_ErrorText(code, text, sizeof text);
  const std::string message = text;
  // Snap7 starts its texts with a blank meant to follow its own prefixes.
  return message.substr(std::min(message.find_first_not_of(' '), message.size()));
}

}  // namespace

PlcServer::PlcServer(const CounterBank& counters, ReadFaults faults)
    : counters_(counters), faults_(faults), server_(Srv_Create()) {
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

void PlcServer::ReportStop() { Srv_SetCpuStatus(server_, S7CpuStatusStop); }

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
  // The sensor only reads, so the bank stays exactly what the command line
  // made it: writes are refused like reads of areas the CPU does not have.
  if (operation != OperationRead) return 1;
  return static_cast<PlcServer*>(self)->ServeRead(*tag, static_cast<unsigned char*>(data));
}

int PlcServer::ServeRead(const TS7Tag& tag, unsigned char* data) {
  // A refused item is answered with "object does not exist" (0x0A), which
  // is also how a CPU without counters answers a counter read: the area
  // itself is missing, not just the counters asked for.
  if (tag.Area != S7AreaCT || faults_.NoCounterArea) return 1;
  // Snap7 runs this callback under one lock for all clients, so a delayed
  // read holds back the reads of every other client too.
  if (faults_.DelayMs > 0 && !WaitReadDelay()) return 1;
  if (faults_.Fail) return 1;
  return counters_.ReadWords(tag.Start, tag.Size, data) ? 0 : 1;
}

bool PlcServer::WaitReadDelay() {
  std::unique_lock<std::mutex> lock(mutex_);
  return !stop_requested_.wait_for(lock, std::chrono::milliseconds(faults_.DelayMs),
                                   [this] { return stopping_; });
}

}  // namespace plcsim
