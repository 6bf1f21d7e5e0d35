// The front door of the simulated PLC: it owns the S7 port and relays each
// connection to the Snap7 server behind it. Sitting on the link lets it play
// the faults a server cannot: refusing connections, cutting a link in the
// middle of a request, leaving requests unanswered, answering garbage, and
// rewriting or drip-feeding the server's replies. It also answers for the
// CPU where the server cannot play it: TSAPs it does not serve, PUT/GET
// access off, and its identity.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>
#include <thread>

#include "options.h"

namespace plcsim {

class FaultProxy {
 public:
  // Listens at once, so the caller may announce readiness when this returns.
  // Throws std::runtime_error when the port cannot be had.
  FaultProxy(const std::string& address, std::uint16_t port, std::uint16_t backendPort,
             LinkFaults faults, CpuConduct conduct);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  // Readable when a client waits to be accepted.
  int ListenerFd() const { return listener_; }

  // Accepts one waiting client and either refuses it or starts relaying it.
  void AcceptOne();

  // Cuts every relayed link and waits for the relays to end.
  void Shutdown();

 private:
  struct Relay {
    std::thread Thread;
    std::atomic<bool> Done{false};
  };

  // Serves the client accepted as the number-th to its end, refusing it when
  // asked to.
  void RunRelay(int client, long number, Relay& relay);
  // Relays frames both ways, playing the link faults on them, until either
  // side leaves, a fault cuts the link, or shutdown begins.
  void Forward(int client, int stopFd, long connection);
  void JoinFinishedRelays();

  const std::string address_;
  const std::uint16_t backend_port_;
  const LinkFaults faults_;
  const CpuConduct conduct_;
  int listener_ = -1;
  // Written once at shutdown and never drained, so every relay polling the
  // read end sees it at once.
  int stop_pipe_[2] = {-1, -1};
  long accepted_ = 0;
  // Set by the relay that refuses the first connection attempt.
  std::atomic<bool> first_attempt_refused_{false};
  std::list<Relay> relays_;
};

}  // namespace plcsim
