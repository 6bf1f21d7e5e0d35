#include "child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// What the child reports through the exec pipe when it cannot run.
struct StartFailure {
  int Stage;  // 0: working directory, 1: standard streams, 2: exec
  int Error;
};

std::string Absolute(const std::string& program) {
  if (program.empty() || program[0] == '/' || program.find('/') == std::string::npos) {
    return program;
  }
  char* here = getcwd(nullptr, 0);
  if (here == nullptr) return program;
  const std::string absolute = std::string(here) + "/" + program;
  free(here);
  return absolute;
}

// Runs in the forked child of a possibly threaded process: only
// async-signal-safe calls until exec.
[[noreturn]] void BecomeProgram(const char* path, char* const* argv, const char* workingDir,
                                int stdoutFd, int stderrFd, int reportFd) {
  StartFailure failure{0, 0};
  if (workingDir[0] != '\0' && chdir(workingDir) != 0) {
    failure = {0, errno};
  } else {
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0 ||
        (stdoutFd >= 0 && dup2(stdoutFd, STDOUT_FILENO) < 0) ||
        (stderrFd >= 0 && dup2(stderrFd, STDERR_FILENO) < 0)) {
      failure = {1, errno};
    } else {
      // The test process may ignore or block signals; the program under test
      // must start with the defaults a shell would give it.
      struct sigaction defaults {};
      defaults.sa_handler = SIG_DFL;
      sigaction(SIGPIPE, &defaults, nullptr);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      execvp(path, argv);
      failure = {2, errno};
    }
  }
  ssize_t ignored = write(reportFd, &failure, sizeof failure);
  (void)ignored;
  _exit(127);
}

int DecodeWaitStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1;
}

}  // namespace

pid_t SpawnChild(const std::string& program, const std::vector<std::string>& args,
                 const std::string& workingDir, int stdoutFd, int stderrFd) {
  // The working directory changes before exec, so a relative path is made
  // absolute from ours first.
  const std::string path = workingDir.empty() ? program : Absolute(program);
  std::vector<std::string> words{path};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // Closed by a successful exec, so reading it tells start from failure
  // without any waiting.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    throw std::runtime_error("fork: " + std::string(strerror(error)));
  }
  if (pid == 0) {
    close(report[0]);
    BecomeProgram(path.c_str(), argv.data(), workingDir.c_str(), stdoutFd, stderrFd, report[1]);
  }
  close(report[1]);
  StartFailure failure{};
  ssize_t got;
  while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got > 0) {
    WaitChild(pid);
    const std::string what = failure.Stage == 0   ? "cannot enter directory " + workingDir + " for"
                             : failure.Stage == 1 ? "cannot redirect the standard streams of"
                                                  : "cannot execute";
    throw std::runtime_error(what + " " + path + ": " + strerror(failure.Error));
  }
  return pid;
}

int WaitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid: " + std::string(strerror(errno)));
  }
  return DecodeWaitStatus(status);
}
