#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "child_process.h"

namespace {

using Clock = std::chrono::steady_clock;

std::runtime_error SystemFailure(const std::string& what) {
  return std::runtime_error(what + ": " + strerror(errno));
}

// A pipe whose ends do not leak into other children.
struct Pipe {
  int Read = -1;
  int Write = -1;
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw SystemFailure("pipe");
    Read = ends[0];
    Write = ends[1];
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void CloseRead() {
    if (Read >= 0) close(Read);
    Read = -1;
  }
  void CloseWrite() {
    if (Write >= 0) close(Write);
    Write = -1;
  }
};

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDir, double timeoutSeconds) {
  const Clock::time_point started = Clock::now();
  const Clock::time_point deadline = started + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(timeoutSeconds));
  Pipe out;
  Pipe err;
  const pid_t pid = SpawnChild(program, args, workingDir, out.Write, err.Write);
  out.CloseWrite();
  err.CloseWrite();

  // Both streams are drained together: a child that fills one pipe while we
  // wait on the other would never finish.
  ProcessResult result{0, "", "", 0.0};
  Pipe* const pipes[2] = {&out, &err};
  std::string* const texts[2] = {&result.Stdout, &result.Stderr};
  bool timedOut = false;
  while (out.Read >= 0 || err.Read >= 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd waits[2] = {{out.Read, POLLIN, 0}, {err.Read, POLLIN, 0}};
    if (poll(waits, 2, static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      const std::runtime_error failure = SystemFailure("poll");
      kill(pid, SIGKILL);
      WaitChild(pid);
      throw failure;
    }
    for (int i = 0; i < 2; ++i) {
      if (waits[i].fd < 0 || waits[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = read(waits[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        pipes[i]->CloseRead();
      }
    }
  }
  if (timedOut) kill(pid, SIGKILL);
  result.ExitStatus = WaitChild(pid);
  result.Seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (timedOut) {
    throw std::runtime_error(program + " still ran after " + std::to_string(timeoutSeconds) +
                             " s and was killed; standard output so far:\n" + result.Stdout +
                             "\nstandard error so far:\n" + result.Stderr);
  }
  return result;
}

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/vantrel-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw SystemFailure("mkdtemp " + pattern);
  return pattern;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot open " + path);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}
