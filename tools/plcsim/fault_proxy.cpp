#include "fault_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace plcsim {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kTpktHeaderSize = 4;
// TPKT header plus the shortest COTP header (length indicator and type).
constexpr std::size_t kShortestFrame = kTpktHeaderSize + 2;

std::system_error SystemError(const std::string& what) {
  return std::system_error(errno, std::generic_category(), what);
}

sockaddr_in SocketAddress(const std::string& address, std::uint16_t port) {
  sockaddr_in socketAddress{};
  socketAddress.sin_family = AF_INET;
  socketAddress.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr);
  return socketAddress;
}

// S7 is strict request/answer with small frames; Nagle would hold each one
// back waiting for an acknowledgement that never comes early.
void SendFramesAtOnce(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int ConnectTo(const std::string& address, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in target = SocketAddress(address, port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    const int reason = errno;
    close(fd);
    errno = reason;
    return -1;
  }
  SendFramesAtOnce(fd);
  return fd;
}

// Sends everything unless the peer fails or shutdown begins; the relay must
// not hang in a send to a peer that stopped reading.
bool SendAll(int fd, const unsigned char* data, std::size_t size, int stopFd) {
  while (size > 0) {
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      data += sent;
      size -= static_cast<std::size_t>(sent);
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd waits[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
      if (poll(waits, 2, -1) < 0 && errno != EINTR) return false;
      if (waits[1].revents != 0) return false;
    } else if (sent < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Size of the TPKT frame at the front of `bytes` (header 03 00 len_hi len_lo,
// the length counting the header): 0 while it has not fully arrived, and
// SIZE_MAX when the bytes cannot be TPKT at all.
std::size_t CompleteFrameSize(const Bytes& bytes) {
  if (bytes.size() < kTpktHeaderSize) return 0;
  if (bytes[0] != 0x03 || bytes[1] != 0x00) return SIZE_MAX;
  const std::size_t size = static_cast<std::size_t>(bytes[2]) << 8 | bytes[3];
  if (size < kShortestFrame) return SIZE_MAX;
  return bytes.size() >= size ? size : 0;
}

// The S7 "userdata" request for the CPU clock: a COTP data frame whose S7
// header has type 7 and whose parameters name the request type with function
// group time (0x47) and the subfunction read clock (0x01).
bool IsClockReadRequest(const unsigned char* frame, std::size_t size) {
  constexpr unsigned char kCotpData = 0xF0;
  constexpr unsigned char kS7Id = 0x32;
  constexpr unsigned char kUserData = 0x07;
  constexpr unsigned char kRequestTimeGroup = 0x47;
  constexpr unsigned char kReadClock = 0x01;
  constexpr std::size_t kUserDataHeaderSize = 10;

  const std::size_t cotpEnd = kTpktHeaderSize + 1 + frame[kTpktHeaderSize];
  if (frame[kTpktHeaderSize + 1] != kCotpData) return false;
  const std::size_t params = cotpEnd + kUserDataHeaderSize;
  if (size < params + 7) return false;
  const unsigned char* header = frame + cotpEnd;
  return header[0] == kS7Id && header[1] == kUserData && frame[params + 5] == kRequestTimeGroup &&
         frame[params + 6] == kReadClock;
}

// Waits for the client's first bytes; false when it leaves or shutdown begins.
bool WaitForRequest(int client, int stopFd) {
  while (true) {
    pollfd waits[2] = {{client, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (waits[1].revents != 0) return false;
    unsigned char byte;
    const ssize_t got = recv(client, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got > 0) return true;
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) return false;
  }
}

// The Snap7 client notices a closed link only when it starts waiting for an
// answer; once it waits, only its receive timeout ends the wait. Cutting the
// link at once would race with that one check and give the client a
// "connection reset" or a "timed out" depending on thread timing, so the cut
// waits until the client is surely waiting and always sees its timeout. The
// client's bytes meanwhile go unanswered, as on a link that is gone.
void CutAfterGrace(int client, int stopFd) {
  constexpr int kGraceMs = 1000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMs);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd waits[2] = {{client, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = poll(waits, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return;
    if (waits[1].revents != 0) return;
    if (waits[0].revents != 0) {
      unsigned char ignored[4096];
      const ssize_t got = recv(client, ignored, sizeof ignored, MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
  }
}

}  // namespace

FaultProxy::FaultProxy(const std::string& address, std::uint16_t port, std::uint16_t backendPort,
                       LinkFaults faults)
    : address_(address), backend_port_(backendPort), faults_(faults) {
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) throw SystemError("cannot create the stop pipe");
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw SystemError("cannot create the listening socket");
  // Lets a simulator restart on an address whose last links are in TIME_WAIT.
  const int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in local = SocketAddress(address, port);
  if (bind(listener_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    throw SystemError("cannot bind " + address + ":" + std::to_string(port));
  }
  if (listen(listener_, SOMAXCONN) != 0) throw SystemError("cannot listen");
}

FaultProxy::~FaultProxy() {
  Shutdown();
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

void FaultProxy::AcceptOne() {
  JoinFinishedRelays();
  const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return;  // The client gave up before it was accepted.
  ++accepted_;
  const bool refuse = faults_.RefuseAll || (faults_.RefuseFirst && accepted_ == 1);
  if (refuse) std::cerr << "plcsim: refusing connection " << accepted_ << '\n';
  SendFramesAtOnce(client);
  Relay& relay = relays_.emplace_back();
  relay.Thread = std::thread(&FaultProxy::RunRelay, this, client, refuse, std::ref(relay));
}

void FaultProxy::Shutdown() {
  if (listener_ >= 0) {
    close(listener_);
    listener_ = -1;
  }
  const unsigned char stop = 1;
  while (write(stop_pipe_[1], &stop, 1) < 0 && errno == EINTR) {
  }
  for (Relay& relay : relays_) relay.Thread.join();
  relays_.clear();
}

void FaultProxy::JoinFinishedRelays() {
  for (auto relay = relays_.begin(); relay != relays_.end();) {
    if (relay->Done) {
      relay->Thread.join();
      relay = relays_.erase(relay);
    } else {
      ++relay;
    }
  }
}

void FaultProxy::RunRelay(int client, bool refuse, Relay& relay) {
  const int stopFd = stop_pipe_[0];
  if (refuse) {
    // The connection request is what the client waits an answer for.
    if (WaitForRequest(client, stopFd)) CutAfterGrace(client, stopFd);
  } else {
    Forward(client, stopFd);
  }
  close(client);
  relay.Done = true;
}

void FaultProxy::Forward(int client, int stopFd) {
  const int server = ConnectTo(address_, backend_port_);
  if (server < 0) {
    std::cerr << "plcsim: cannot reach the S7 server: " << strerror(errno) << '\n';
    return;
  }
  // Client bytes are held until they form a whole frame, so the clock
  // request is seen before any of it reaches the server.
  Bytes pending;
  unsigned char buffer[4096];
  bool linked = true;
  while (linked) {
    pollfd waits[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (poll(waits, 3, -1) < 0) {
      linked = errno == EINTR;
      continue;
    }
    if (waits[2].revents != 0) break;
    if (waits[0].revents != 0) {
      const ssize_t got = recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got <= 0) break;
      pending.insert(pending.end(), buffer, buffer + got);
      std::size_t size;
      while (linked && (size = CompleteFrameSize(pending)) != 0) {
        if (size == SIZE_MAX) {
          std::cerr << "plcsim: client sent something other than TPKT, cutting the link\n";
          linked = false;
        } else if (faults_.DropOnClock && IsClockReadRequest(pending.data(), size)) {
          std::cerr << "plcsim: clock requested, cutting the link\n";
          close(server);
          CutAfterGrace(client, stopFd);
          return;
        } else {
          linked = SendAll(server, pending.data(), size, stopFd);
          pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(size));
        }
      }
    }
    if (linked && waits[1].revents != 0) {
      const ssize_t got = recv(server, buffer, sizeof buffer, MSG_DONTWAIT);
      linked = got > 0 && SendAll(client, buffer, static_cast<std::size_t>(got), stopFd);
    }
  }
  close(server);
}

}  // namespace plcsim
