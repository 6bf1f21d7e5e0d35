#include "plc_simulator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "child_process.h"
#include "support/expected_output.h"
#include "support/sensor.h"

namespace {

using Clock = std::chrono::steady_clock;

// Generous: a loaded machine running the whole suite under the sanitizers
// still starts the simulator in well under a second.
constexpr std::chrono::seconds kStartTimeout{10};
constexpr std::chrono::seconds kStopTimeout{10};

// Waits until `fd` is readable or hangs up; false when the deadline passes.
bool WaitReadable(int fd, Clock::time_point deadline) {
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// Reads standard output up to the first line end; "" when the stream ends
// first, and false when the deadline passes.
bool ReadFirstLine(int fd, Clock::time_point deadline, std::string& line) {
  line.clear();
  while (WaitReadable(fd, deadline)) {
    char c;
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    if (c == '\n') return true;
    line += c;
  }
  return false;
}

// Discards output until the stream ends; false when the deadline passes first.
bool ReadToEnd(int fd, Clock::time_point deadline) {
  while (WaitReadable(fd, deadline)) {
    char buffer[256];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0 || (got < 0 && errno != EINTR)) return true;
  }
  return false;
}

}  // namespace

SimulatedPlc StartSimulatedPlc(const std::string& address, const std::vector<std::string>& options,
                               int stderrFd) {
  const std::string program = VANTREL_BIN_DIR "/plcsim";
  std::vector<std::string> args{"--address", address};
  args.insert(args.end(), options.begin(), options.end());

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  SimulatedPlc plc;
  plc.Address = address;
  plc.ExitWatch = out[0];
  try {
    plc.Pid = SpawnChild(program, args, "", out[1], stderrFd);
  } catch (...) {
    close(out[0]);
    close(out[1]);
    throw;
  }
  close(out[1]);

  const std::string expected = "listening on " + address + ":102";
  std::string line;
  const bool answered = ReadFirstLine(plc.ExitWatch, Clock::now() + kStartTimeout, line);
  if (answered && line == expected) return plc;

  std::string why;
  if (!answered) {
    kill(plc.Pid, SIGKILL);
    why = "did not report listening within " + std::to_string(kStartTimeout.count()) + " s";
    WaitChild(plc.Pid);
  } else if (line.empty()) {
    why = "exited with status " + std::to_string(WaitChild(plc.Pid)) + " before listening";
  } else {
    kill(plc.Pid, SIGKILL);
    WaitChild(plc.Pid);
    why = "printed '" + line + "' instead of '" + expected + "'";
  }
  close(plc.ExitWatch);
  throw std::runtime_error("plcsim on " + address + " " + why + " (its standard error is above)");
}

void StopSimulatedPlc(SimulatedPlc& plc, int signal) {
  if (plc.Pid <= 0) return;
  kill(plc.Pid, signal);
  // Nothing else holds the write end, so end-of-file means the process is gone.
  const bool exited = ReadToEnd(plc.ExitWatch, Clock::now() + kStopTimeout);
  if (!exited) kill(plc.Pid, SIGKILL);
  const int status = WaitChild(plc.Pid);
  close(plc.ExitWatch);
  const std::string address = plc.Address;
  plc.Pid = -1;
  plc.ExitWatch = -1;
  if (!exited) {
    ADD_FAILURE() << "plcsim on " << address << " did not exit within " << kStopTimeout.count()
                  << " s of signal " << signal << " and was killed";
  } else if (status != 0) {
    ADD_FAILURE() << "plcsim on " << address << " ended with status " << status << " after signal "
                  << signal << " instead of 0";
  }
}

ProcessResult RunAgainstSimulatedPlc(const std::string& address, const std::string& installation,
                                     const std::string& profile,
                                     const std::vector<std::string>& plcOptions,
                                     const std::vector<std::string>& args) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/Vantrel.ini", installation);
  WriteFile(dir + "/Line1.Prf", Replaced(profile, "{ip}", address));
  ScopedSimulatedPlc plc(address, plcOptions);
  ProcessResult result = RunSensorProcess(args, dir);
  plc.Stop();
  return result;
}
