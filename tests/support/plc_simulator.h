// Starting and stopping the simulated PLC (tools/plcsim) around a test.
#pragma once

#include <sys/types.h>

#include <csignal>

#include <string>
#include <vector>

#include "support/process.h"

struct SimulatedPlc {
  pid_t Pid = -1;
  // Where it listens, on the S7 port 102.
  std::string Address;
  // Read end of the simulator's standard output. It reaches end-of-file when
  // the simulator exits, which lets a stop wait for the exit without polling.
  int ExitWatch = -1;
};

// Starts plcsim on `address` (each test takes its own 127.0.0.N) with the
// further `options`, its standard error going to `stderrFd` (-1 keeps ours),
// and returns once it reports that it listens. Throws std::runtime_error,
// with the reason, when it exits or stays silent instead.
SimulatedPlc StartSimulatedPlc(const std::string& address, const std::vector<std::string>& options,
                               int stderrFd = -1);

// Asks the simulator to stop with `signal` and waits for it; a test failure
// when it does not exit with status 0 in time. Does nothing for a simulator
// already stopped.
void StopSimulatedPlc(SimulatedPlc& plc, int signal = SIGTERM);

// Holds a simulator for one scope, so a failed assertion that leaves the test
// early does not leave the simulator running on its address.
class ScopedSimulatedPlc {
 public:
  ScopedSimulatedPlc(const std::string& address, const std::vector<std::string>& options,
                     int stderrFd = -1)
      : plc_(StartSimulatedPlc(address, options, stderrFd)) {}
  ~ScopedSimulatedPlc() { StopSimulatedPlc(plc_); }
  ScopedSimulatedPlc(const ScopedSimulatedPlc&) = delete;
  ScopedSimulatedPlc& operator=(const ScopedSimulatedPlc&) = delete;

  SimulatedPlc& Plc() { return plc_; }
  void Stop(int signal = SIGTERM) { StopSimulatedPlc(plc_, signal); }

 private:
  SimulatedPlc plc_;
};

// The simulator's options, then more of them.
inline std::vector<std::string> With(std::vector<std::string> options,
                                     const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// One sensor run with `args` in a new sensor directory holding Vantrel.ini
// (`installation`) and Line1.Prf (`profile`, "{ip}" the address), against a
// simulator at `address` with `plcOptions`, stopped before the run's output
// is judged.
ProcessResult RunAgainstSimulatedPlc(const std::string& address, const std::string& installation,
                                     const std::string& profile,
                                     const std::vector<std::string>& plcOptions,
                                     const std::vector<std::string>& args);
