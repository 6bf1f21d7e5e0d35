// plcsim: a simulated S7 PLC for the tests. It serves counters, data blocks,
// markers, inputs and outputs through the Snap7 server behind a small proxy
// that can misbehave on request, and runs until SIGINT or SIGTERM.
#include <sys/select.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "fault_proxy.h"
#include "options.h"
#include "plc_server.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void OnStopSignal(int) { stopRequested = 1; }

// Blocks the stop signals for good and returns the mask to wait with. Called
// before any thread exists, so every thread Snap7 or the proxy starts inherits
// the block and only the main thread's wait ever sees the signals.
sigset_t BlockStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigset_t waitMask;
  pthread_sigmask(SIG_BLOCK, &stopSignals, &waitMask);
  sigdelset(&waitMask, SIGINT);
  sigdelset(&waitMask, SIGTERM);
  return waitMask;
}

// True when a client waits on the listener, false once a stop signal came.
// pselect opens the signal mask only while it waits, so a signal arriving
// between the flag check and the wait cannot be missed.
bool WaitForClient(int listener, const sigset_t& waitMask) {
  while (stopRequested == 0) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(listener, &readable);
    const int ready = pselect(listener + 1, &readable, nullptr, nullptr, nullptr, &waitMask);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "wait");
  }
  return false;
}

}  // namespace

// Under LeakSanitizer: the Snap7 server cancels a worker thread that does not
// end in time, and glibc's first cancellation loads the unwinder through
// dlopen, whose error buffer it never frees. That glibc allocation is the one
// leak accepted; a leak of our own or Snap7's still fails the run.
extern "C" const char* __lsan_default_suppressions() { return "leak:_dlerror_run\n"; }

int main(int argc, char** argv) {
  using namespace plcsim;
  SimulatorOptions options;
  const std::string program = ProgramName(argc > 0 ? argv[0] : nullptr);
  try {
    options = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& error) {
    std::cerr << program << ": " << error.what() << '\n' << UsageText(program);
    return 2;
  }
  if (options.Help) {
    std::cout << UsageText(program);
    return 0;
  }

  try {
    const sigset_t waitMask = BlockStopSignals();
    PlcServer server(options.Counters, options.Memory, options.Reads);
    if (options.PduLength != 0 && !server.ForcePduLength(options.PduLength)) {
      std::cerr << program << ": the S7 server does not take --pdu " << options.PduLength << '\n';
      return 2;
    }
    server.ReportState(options.ModeByte);
    server.Start(options.Address, kServerPort);
    FaultProxy proxy(options.Address, kS7Port, kServerPort, options.Links, options.Conduct);

    std::cout << "listening on " << options.Address << ':' << kS7Port << std::endl;

    while (WaitForClient(proxy.ListenerFd(), waitMask)) proxy.AcceptOne();
    // Links first: the server's workers then see their clients gone instead
    // of waiting out Snap7's termination timeout.
    proxy.Shutdown();
    server.Stop();
  } catch (const std::exception& error) {
    std::cerr << program << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}
