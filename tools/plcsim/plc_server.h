// The Snap7 server that plays the CPU: it speaks S7 (connection, PDU
// negotiation, clock) and serves every read from the counter bank or the
// memory areas.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "counter_bank.h"
#include "memory_areas.h"
#include "options.h"
#include "snap7.h"

namespace plcsim {

class PlcServer {
 public:
  PlcServer(const CounterBank& counters, const PlcMemory& memory, ReadFaults faults);
  ~PlcServer();
  PlcServer(const PlcServer&) = delete;
  PlcServer& operator=(const PlcServer&) = delete;

  // Imposes the PDU length on every client instead of accepting its proposal.
  // False when Snap7 rejects the length.
  bool ForcePduLength(int length);

  // The mode byte the CPU reports (SZL 0x0424); it serves in any mode.
  void ReportState(int modeByte);

  // Throws std::runtime_error with Snap7's reason when it cannot listen.
  void Start(const std::string& address, std::uint16_t port);

  // Wakes reads that are being delayed, then stops the server and its workers.
  void Stop();

 private:
  static int S7API OnReadWrite(void* self, int sender, int operation, PS7Tag tag, void* data);
  int ServeRead(const TS7Tag& tag, unsigned char* data);
  int ReadItem(const TS7Tag& tag, unsigned char* data) const;
  bool StartsRequest(const unsigned char* data);
  // False when the server is stopping before the delay is over.
  bool WaitReadDelay();

  const CounterBank& counters_;
  const PlcMemory& memory_;
  const ReadFaults faults_;
  S7Object server_;
  std::mutex mutex_;
  std::condition_variable stop_requested_;
  bool stopping_ = false;
  // Per worker thread, where the item served last put its data.
  std::map<std::thread::id, std::uintptr_t> lastItem_;
};

}  // namespace plcsim
