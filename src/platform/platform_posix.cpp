#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/platform.h"

namespace {

std::runtime_error IoFailure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

void WriteAll(int fd, const std::string& bytes, const std::string& what) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw IoFailure(what);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void PreparePlatform() {
  // A host that closes its end of the pipe must give an I/O failure, not a kill.
  signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> CommandLineParameters(int argc, char** argv) {
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string ProgramFileName(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr) return "";
  std::string path = argv[0];
  return path.substr(path.find_last_of('/') + 1);
}

std::string CurrentDirectory() {
  std::string buffer(4096, '\0');
  while (getcwd(&buffer[0], buffer.size()) == nullptr) {
    if (errno != ERANGE) throw IoFailure("cannot read the current directory");
    buffer.resize(buffer.size() * 2);
  }
  return buffer.c_str();
}

char PathSeparator() { return '/'; }

std::string PrtgPathFile() { return ""; }

std::string FixedSensorDirectory() { return "/etc/vantrel"; }

bool FileExists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

intptr_t OpenFileForReading(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

size_t ReadFileChunk(intptr_t file, char* buffer, size_t size, const std::string& path) {
  if (file < 0) throw std::runtime_error("cannot read " + path + ": it cannot be opened");
  for (;;) {
    ssize_t n = read(static_cast<int>(file), buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) throw IoFailure("cannot read " + path);
  }
}

void ReleaseFile(intptr_t file) {
  if (file >= 0) close(static_cast<int>(file));
}

TimeOfDay LocalTimeOfDay() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

// The library's connect is already the bounded, ICMP-free one: the ping
// timeout is its limit, and the library answers a silent port itself.
int LibraryPingTimeout(int connectLimitMs) { return connectLimitMs; }

int ProbePlcPort(const std::string&, int, int) { return 0; }

namespace {

PortAnswer AnswerOfError(int error) {
  switch (error) {
    case ECONNREFUSED:
      return PortAnswer::Refused;
    case EHOSTUNREACH:
      return PortAnswer::HostUnreachable;
    case ENETUNREACH:
      return PortAnswer::NetworkUnreachable;
    default:
      return PortAnswer::Silent;
  }
}

}  // namespace

int SocketTimeoutError() { return ETIMEDOUT; }

PortAnswer TestTcpPort(const std::string& address, int port, int limitMs) {
  sockaddr_in peer = {};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return PortAnswer::NoAddress;
  int probe = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (probe < 0) return PortAnswer::Silent;
  PortAnswer answer = PortAnswer::Accepted;
  if (connect(probe, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
    if (errno != EINPROGRESS) {
      answer = AnswerOfError(errno);
    } else {
      pollfd wait = {probe, POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      if (poll(&wait, 1, limitMs) != 1) {
        answer = PortAnswer::Silent;
      } else if (getsockopt(probe, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        answer = AnswerOfError(error);
      }
    }
  }
  close(probe);
  return answer;
}

bool ResolveIpv4(const std::string& name, std::string& address) {
  addrinfo wanted = {};
  wanted.ai_family = AF_INET;
  wanted.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &wanted, &found) != 0 || found == nullptr) return false;
  char text[INET_ADDRSTRLEN] = {};
  const sockaddr_in* first = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  bool written = inet_ntop(AF_INET, &first->sin_addr, text, sizeof text) != nullptr;
  freeaddrinfo(found);
  if (written) address = text;
  return written;
}

long long MonotonicMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::tm LocalDateAndTime() {
  time_t now = time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  return local;
}

void PauseMilliseconds(int milliseconds) {
  struct timespec rest = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

void ProcessPendingMessages() {}

intptr_t CreateExclusiveFile(const std::string& path) {
  // A link is not followed, so the trace cannot be aimed at another file, and
  // the open does not wait for a reader of a FIFO; only a regular file is
  // taken. Truncate only once the lock is ours, so that a second run cannot
  // wipe the file of a run that still writes it.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ftruncate(fd, 0) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void WriteFileBytes(intptr_t file, const std::string& bytes) {
  WriteAll(static_cast<int>(file), bytes, "cannot write the trace file");
}

void CloseFile(intptr_t file) {
  if (close(static_cast<int>(file)) != 0) throw IoFailure("cannot close the trace file");
}

// Profiles come from Windows machines too, where a German or English
// Notepad saves "ANSI" as Windows-1252.
unsigned long AnsiCharacter(unsigned char byte) {
  static const unsigned short high[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  return byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : byte;
}

bool AnsiTextOfUtf8(const std::string& utf8, std::string& ansi) {
  ansi = utf8;
  return true;
}

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void WriteStandardOutput(const std::string& bytes) {
  WriteAll(STDOUT_FILENO, bytes, "cannot write standard output");
}

bool StandardOutputTakesCharacters() { return false; }

void WriteConsoleCharacters(const std::string& utf8) { WriteStandardOutput(utf8); }

void WriteStandardError(const std::string& text) {
  ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}
