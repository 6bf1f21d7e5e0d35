#include "fault_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <numeric>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "cpu_answers.h"
#include "reply_mutator.h"
#include "wire_frames.h"

namespace plcsim {

namespace {

void LogRead(const Bytes& request);
void LogConnect(const std::optional<ConnectTsaps>& tsaps, bool refused);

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

// Reads and drops what the client sends, for `ms` milliseconds or, with
// kUntilGone, until the client leaves; shutdown ends it too.
constexpr int kUntilGone = -1;
void DiscardRequests(int client, int stopFd, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    int timeout = -1;
    if (ms != kUntilGone) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      timeout = static_cast<int>(left.count());
    }
    pollfd waits[2] = {{client, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = poll(waits, 2, timeout);
    if (ready < 0 && errno != EINTR) return;
    if (waits[1].revents != 0) return;
    if (waits[0].revents != 0) {
      unsigned char ignored[4096];
      const ssize_t got = recv(client, ignored, sizeof ignored, MSG_DONTWAIT);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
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
  DiscardRequests(client, stopFd, kGraceMs);
}

// Waits `ms` milliseconds; false when shutdown begins first.
bool PauseUnlessStopped(int stopFd, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    pollfd wait{stopFd, POLLIN, 0};
    const int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return false;
    if (wait.revents != 0) return false;
  }
}

// Not TPKT, so the Snap7 client rejects it whenever it comes: read as a TPKT
// header it claims 0x7262 bytes, more than a connection confirm may have, and
// read as a data frame header its COTP type 'g' (0x67) is no type at all.
constexpr char kGarbageReply[] = "garbage, not TPKT/ISO/S7\r\n";

// One relayed link. Requests pass to the server and replies to the client in
// whole TPKT frames, each judged by the link faults on its way.
class LinkRelay {
 public:
  // The relay reaches the server at `address`:`backendPort` only once it has
  // a request to relay. `connection` counts the links of this simulator
  // from 1.
  LinkRelay(int client, const std::string& address, std::uint16_t backendPort, int stopFd,
            const LinkFaults& faults, const CpuConduct& conduct, long connection)
      : client_(client),
        address_(address),
        backend_port_(backendPort),
        stop_fd_(stopFd),
        faults_(faults),
        conduct_(conduct) {
    if (faults_.MutateSeed >= 0) {
      random_.seed(static_cast<std::uint32_t>(faults_.MutateSeed * 7919 + connection));
      // The connection confirm, the PDU negotiation, the identity lists, the
      // clock and the first reads: a reply beyond the last is never changed,
      // which keeps some runs clean for comparison.
      mutate_reply_ = static_cast<int>(std::uniform_int_distribution<int>(1, 8)(random_));
    }
  }
  ~LinkRelay() { CloseServer(); }
  LinkRelay(const LinkRelay&) = delete;
  LinkRelay& operator=(const LinkRelay&) = delete;

  // Relays until either side leaves, a fault cuts the link or shutdown begins.
  void Run();

 private:
  // kAnswer sends answer_ in the server's place; kRefuse sends it and ends
  // the link.
  enum class Verdict { kRelay, kIgnore, kAnswerGarbage, kAnswer, kRefuse, kCut };

  // Each returns false when the link is over.
  bool TakeClientBytes();
  bool TakeServerBytes();
  bool Reply(const unsigned char* data, std::size_t size);
  bool SendFrames(const std::vector<Bytes>& frames);
  bool ReachServer();

  Verdict JudgeRequest(const Bytes& request);
  // The CPU's own refusals; kRelay when it serves the request.
  Verdict JudgeAsCpu(const Bytes& request);
  void PlayReplyFaults(Bytes& reply);
  // The changes of the S7 header, last of all: nothing after them looks
  // into the reply, which no longer reads as the reply it was.
  void PlayHeaderFaults(Bytes& reply, bool readReply, bool clockReply) const;
  // The frames that go to the client for one reply of the server.
  std::vector<Bytes> FramesFor(const Bytes& reply);
  // The first read reply followed by bytes the client never asked for, or
  // nothing when no such fault is on.
  std::vector<Bytes> UnaskedBytesAfter(const Bytes& reply) const;
  void CloseServer();

  const int client_;
  const std::string& address_;
  const std::uint16_t backend_port_;
  int server_ = -1;
  const int stop_fd_;
  const LinkFaults& faults_;
  const CpuConduct& conduct_;
  // What kAnswer and kRefuse send.
  Bytes answer_;
  FrameAssembler from_client_;
  FrameAssembler from_server_;
  // The setup communication request has passed: the client is connected.
  bool connected_ = false;
  // Counter read requests relayed so far, and the one whose reply is due.
  int reads_ = 0;
  int read_awaiting_reply_ = 0;
  std::optional<CounterWindow> window_awaiting_reply_;
  std::vector<RequestedItem> items_awaiting_reply_;
  // A relayed read of any items whose reply has not come yet.
  bool read_reply_due_ = false;
  bool clock_awaiting_reply_ = false;
  // After a crafted clock reply the link answers nothing more.
  bool silenced_ = false;
  // After bytes past the first read reply, or a changed reply that asks for
  // it, the link stays open and answers nothing more.
  bool muted_ = false;
  int read_replies_ = 0;
  // What every later system status list request is answered with; empty
  // unless a change made the list endless.
  Bytes szl_repeat_;
  // Replies of the server so far, and the one to change (0: none).
  int replies_ = 0;
  int mutate_reply_ = 0;
  std::mt19937 random_;
};

void LinkRelay::Run() {
  while (true) {
    // poll skips the server entry while server_ is -1.
    pollfd waits[3] = {{client_, POLLIN, 0}, {server_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (poll(waits, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waits[2].revents != 0) return;
    if (waits[0].revents != 0 && !TakeClientBytes()) return;
    if (waits[1].revents != 0 && !TakeServerBytes()) return;
  }
}

bool LinkRelay::TakeClientBytes() {
  unsigned char buffer[4096];
  const ssize_t got = recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (got <= 0) return false;
  from_client_.Append(buffer, static_cast<std::size_t>(got));
  Bytes request;
  while (from_client_.Next(request)) {
    switch (JudgeRequest(request)) {
      case Verdict::kRelay:
        if (server_ < 0 && !ReachServer()) return false;
        if (!SendAll(server_, request.data(), request.size(), stop_fd_)) return false;
        break;
      case Verdict::kIgnore:
        break;
      case Verdict::kAnswerGarbage:
        if (!Reply(reinterpret_cast<const unsigned char*>(kGarbageReply),
                   sizeof kGarbageReply - 1)) {
          return false;
        }
        break;
      case Verdict::kAnswer:
        if (!Reply(answer_.data(), answer_.size())) return false;
        break;
      case Verdict::kRefuse:
        // The whole request has been read, so closing sends no reset that
        // could overtake the answer.
        Reply(answer_.data(), answer_.size());
        return false;
      case Verdict::kCut:
        CloseServer();
        CutAfterGrace(client_, stop_fd_);
        return false;
    }
  }
  if (from_client_.NotTpkt()) {
    std::cerr << "plcsim: client sent something other than TPKT, cutting the link\n";
    return false;
  }
  return true;
}

bool LinkRelay::TakeServerBytes() {
  unsigned char buffer[4096];
  const ssize_t got = recv(server_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (got <= 0) return false;
  from_server_.Append(buffer, static_cast<std::size_t>(got));
  Bytes reply;
  while (from_server_.Next(reply)) {
    PlayReplyFaults(reply);
    if (!SendFrames(FramesFor(reply))) return false;
  }
  if (from_server_.NotTpkt()) {
    std::cerr << "plcsim: the S7 server sent something other than TPKT, cutting the link\n";
    return false;
  }
  return true;
}

// Hands the bytes to the client at once, or one by one with the drip pause
// between them.
bool LinkRelay::Reply(const unsigned char* data, std::size_t size) {
  if (faults_.DripMs == 0) return SendAll(client_, data, size, stop_fd_);
  for (std::size_t i = 0; i < size; ++i) {
    if (i > 0 && !PauseUnlessStopped(stop_fd_, faults_.DripMs)) return false;
    if (!SendAll(client_, data + i, 1, stop_fd_)) return false;
  }
  return true;
}

bool LinkRelay::SendFrames(const std::vector<Bytes>& frames) {
  for (const Bytes& frame : frames) {
    if (!Reply(frame.data(), frame.size())) return false;
  }
  return true;
}

std::vector<Bytes> LinkRelay::FramesFor(const Bytes& served) {
  ++replies_;
  Bytes reply = served;
  const bool readReply = read_reply_due_ && IsReadVarReply(reply);
  const std::optional<CounterWindow> window = readReply ? window_awaiting_reply_ : std::nullopt;
  const std::vector<RequestedItem> requested =
      readReply ? items_awaiting_reply_ : std::vector<RequestedItem>{};
  if (readReply) {
    read_reply_due_ = false;
    window_awaiting_reply_.reset();
    items_awaiting_reply_.clear();
  }
  const bool clockReply = clock_awaiting_reply_ && CotpType(reply) == kCotpData;
  if (clockReply) clock_awaiting_reply_ = false;
  // The reply ends with the 8 BCD bytes of date and time.
  if (clockReply && faults_.ClockUnset && reply.size() >= 8) {
    std::fill(reply.end() - 8, reply.end(), 0);
    std::cerr << "plcsim: clock reply sent with zeros for date and time\n";
  }
  PlayHeaderFaults(reply, readReply, clockReply);

  if (replies_ == mutate_reply_) {
    const Mutation mutation = MutateReply(reply, random_, window, requested);
    std::cerr << "plcsim: mutate: reply " << replies_ << ": " << mutation.Description << '\n';
    muted_ = mutation.SilentAfter;
    szl_repeat_ = mutation.RepeatForSzl;
    if (IsStateListReply(reply)) {
      std::cerr << "plcsim: state list sent: " << StateListSent(mutation.Frames) << '\n';
    }
    return mutation.Frames;
  }
  // Changed or not, each state list of a changing run is said, so that what
  // the client shows can be judged against the list that went to it.
  if (faults_.MutateSeed >= 0 && IsStateListReply(reply)) {
    std::cerr << "plcsim: state list sent: " << StateListSent({reply}) << '\n';
  }
  if (clockReply && !faults_.ClockFragments.empty()) {
    Bytes payload = IsoPayload(reply);
    const std::size_t total = std::accumulate(faults_.ClockFragments.begin(),
                                              faults_.ClockFragments.end(), std::size_t{0});
    payload.resize(total, 0x41);
    std::cerr << "plcsim: clock reply sent in " << faults_.ClockFragments.size() << " fragments, "
              << total << " bytes; silent from now on\n";
    silenced_ = true;
    return IsoFragments(payload, faults_.ClockFragments);
  }
  if (readReply && ++read_replies_ == 1) {
    std::vector<Bytes> unasked = UnaskedBytesAfter(reply);
    if (!unasked.empty()) {
      muted_ = true;
      return unasked;
    }
  }
  std::vector<Bytes> frames{reply};
  if (faults_.Fragments > 1 && CotpType(reply) == kCotpData) {
    const Bytes payload = IsoPayload(reply);
    frames = IsoFragments(payload,
                          EvenSplit(payload.size(), static_cast<std::size_t>(faults_.Fragments)));
  }
  if (readReply && faults_.DuplicateReply) {
    std::cerr << "plcsim: read reply sent twice\n";
    const std::vector<Bytes> once = frames;
    frames.insert(frames.end(), once.begin(), once.end());
  }
  return frames;
}

std::vector<Bytes> LinkRelay::UnaskedBytesAfter(const Bytes& reply) const {
  // The header of a data frame claiming 1000 bytes, end of transport marked.
  const Bytes claimsThousand{0x03, 0x00, 0x03, 0xE8, 0x02, kCotpData, 0x80};
  constexpr std::size_t kFollowingBytes = 512;
  if (faults_.StrayBytes > 0) {
    std::cerr << "plcsim: " << faults_.StrayBytes
              << " bytes after the first read reply; silent from now on\n";
    return {reply, Bytes(static_cast<std::size_t>(faults_.StrayBytes), 0)};
  }
  if (faults_.OverflowingFragment) {
    constexpr std::size_t kFragmentPayload = 3584;
    Bytes payload = IsoPayload(reply);
    payload.resize(kFragmentPayload, 0);
    Bytes fragment = IsoFragments(payload, {kFragmentPayload, 0}).front();
    std::cerr << "plcsim: first read answered with a 3584-byte fragment, a 1000-byte header and "
                 "512 bytes; silent from now on\n";
    return {fragment, claimsThousand, Bytes(kFollowingBytes, 0)};
  }
  if (faults_.CutShortReply) {
    std::cerr << "plcsim: first read answered with a 1000-byte header and 512 bytes; silent from "
                 "now on\n";
    return {claimsThousand, Bytes(kFollowingBytes, 0)};
  }
  return {};
}

LinkRelay::Verdict LinkRelay::JudgeRequest(const Bytes& request) {
  if (silenced_) {
    std::cerr << "plcsim: request after the crafted clock reply, cutting the link\n";
    return Verdict::kCut;
  }
  if (muted_) {
    std::cerr << "plcsim: leaving a request unanswered\n";
    return Verdict::kIgnore;
  }
  if (!szl_repeat_.empty() && IsSzlReadRequest(request)) {
    answer_ = AnswerTo(request, szl_repeat_);
    return Verdict::kAnswer;
  }
  if (faults_.GarbageAtConnect) {
    std::cerr << "plcsim: answering a request with garbage\n";
    return Verdict::kAnswerGarbage;
  }
  const Verdict cpu = JudgeAsCpu(request);
  if (cpu != Verdict::kRelay) return cpu;
  if (IsSetupCommunicationRequest(request)) {
    if (faults_.CloseAfterIso) {
      std::cerr << "plcsim: setup communication requested, cutting the link\n";
      return Verdict::kCut;
    }
    connected_ = true;
    return Verdict::kRelay;
  }
  if (connected_ && faults_.SilentAfterConnect) {
    std::cerr << "plcsim: leaving a request unanswered\n";
    return Verdict::kIgnore;
  }
  if (connected_ && faults_.GarbageAfterConnect) {
    std::cerr << "plcsim: answering a request with garbage\n";
    return Verdict::kAnswerGarbage;
  }
  if (faults_.DropOnClock && IsClockReadRequest(request)) {
    std::cerr << "plcsim: clock requested, cutting the link\n";
    return Verdict::kCut;
  }
  if (faults_.Szl == SzlFault::kEndless && IsSzlReadRequest(request)) {
    std::cerr << "plcsim: system status list answered with 2000 more bytes to follow\n";
    answer_ = EndlessSzlReply(request);
    return Verdict::kAnswer;
  }
  if (IsClockReadRequest(request)) clock_awaiting_reply_ = true;
  if (IsReadVarRequest(request)) {
    ++reads_;
    // The Snap7 server clears the requested bytes in its 4 KiB answer before
    // it checks them against the PDU, so a larger read, such as a client that
    // believes in a PDU under 18 sends, would crash it instead of failing.
    constexpr std::size_t kLargestServerAnswer = 4000;
    const std::size_t asked = RequestedReadBytes(request);
    if (asked > kLargestServerAnswer) {
      std::cerr << "plcsim: read " << reads_ << " asks for " << asked
                << " bytes, more than the S7 server can answer; cutting the link\n";
      return Verdict::kCut;
    }
    if (faults_.DropOnRead) {
      std::cerr << "plcsim: counters requested, cutting the link\n";
      return Verdict::kCut;
    }
    if (faults_.SetupReplyToReads) {
      std::cerr << "plcsim: read " << reads_ << " answered as the setup communication\n";
      answer_ = SetupCommunicationReplyFor(request);
      return Verdict::kAnswer;
    }
    if (faults_.LogReads) LogRead(request);
    read_awaiting_reply_ = reads_;
    window_awaiting_reply_ = RequestedCounters(request);
    items_awaiting_reply_ = RequestedItems(request);
    read_reply_due_ = true;
  }
  return Verdict::kRelay;
}

LinkRelay::Verdict LinkRelay::JudgeAsCpu(const Bytes& request) {
  if (CotpType(request) == kCotpConnectRequest) {
    const std::optional<ConnectTsaps> tsaps = RequestedTsaps(request);
    const bool served =
        conduct_.AcceptTsaps.empty() || (tsaps && TsapAccepted(*tsaps, conduct_.AcceptTsaps));
    const bool pgTaken = conduct_.PgTaken && tsaps && IsPgTsap(tsaps->Called);
    if (faults_.LogConnects) LogConnect(tsaps, !served || pgTaken);
    if (!served || pgTaken) {
      // A transport entity refuses a connection request with a disconnect
      // request (ISO 8073), which is what the CPU's ISO-on-TCP stack sends
      // for a TSAP it does not serve, or has no resources left for, before
      // it closes the link. A bare close would not do: the Snap7 client
      // notices a close only before it starts waiting, so it would wait out
      // its receive timeout each time, a cost no CPU's refusal has.
      char text[32];
      std::snprintf(text, sizeof text, "%04X from %04X", tsaps ? tsaps->Called & 0xFFFF : 0,
                    tsaps ? tsaps->Calling & 0xFFFF : 0);
      std::cerr << "plcsim: refusing a connection to TSAP " << text
                << (served ? ": the PG connection is taken\n" : "\n");
      answer_ = DisconnectRequestFor(request, served ? DisconnectReason::kCongestionAtTsap
                                                     : DisconnectReason::kAddressUnknown);
      return Verdict::kRefuse;
    }
  }
  if (connected_ && conduct_.PutGetOff &&
      (IsReadVarRequest(request) || IsWriteVarRequest(request))) {
    // The header's error class 81 (application relationship), code 04
    // (context not supported), in place of any item: what an S7-1200 or
    // S7-1500 answers to PUT and GET jobs while the access is off.
    constexpr std::uint16_t kContextNotSupported = 0x8104;
    std::cerr << "plcsim: PUT/GET access is off, refusing a job\n";
    answer_ = JobRefusal(request, kContextNotSupported);
    return Verdict::kAnswer;
  }
  if (conduct_.DropIdentity && IsSzlReadRequest(request)) {
    std::cerr << "plcsim: leaving a system status list request unanswered\n";
    return Verdict::kIgnore;
  }
  if (conduct_.NoIdentity && IsSzlReadRequest(request)) {
    std::cerr << "plcsim: refusing a system status list request\n";
    answer_ = SzlRefusal(request);
    return Verdict::kAnswer;
  }
  if (conduct_.NoStateList && RequestedSzlId(request) == kOperatingStateList) {
    std::cerr << "plcsim: refusing the operating state's list\n";
    answer_ = SzlRefusal(request);
    return Verdict::kAnswer;
  }
  return Verdict::kRelay;
}

// Late, so that a link refused or answered by the proxy alone never reaches
// the server: the Snap7 server touches a worker after starting it, and a
// worker whose client leaves at once may already be gone by then.
bool LinkRelay::ReachServer() {
  server_ = ConnectTo(address_, backend_port_);
  if (server_ >= 0) return true;
  std::cerr << "plcsim: cannot reach the S7 server: " << strerror(errno) << '\n';
  return false;
}

void LinkRelay::CloseServer() {
  if (server_ >= 0) close(server_);
  server_ = -1;
}

// The sensor's notation of an item's first element, so a test can tell
// which values a request asks for.
std::string ItemAddress(const RequestedItem& item) {
  switch (item.Area) {
    case 0x84:
      return "DB" + std::to_string(item.Block) + ".DBB" + std::to_string(item.Start);
    case 0x83:
      return "MB" + std::to_string(item.Start);
    case 0x81:
      return "IB" + std::to_string(item.Start);
    case 0x82:
      return "QB" + std::to_string(item.Start);
    case 0x1C:
      return "Z" + std::to_string(item.Start);
    case 0x1D:
      return "T" + std::to_string(item.Start);
    default:
      return "area" + std::to_string(item.Area) + "." + std::to_string(item.Start);
  }
}

// One line per request, written whole and at once: the relays of several
// links share standard output, and a test counts the lines as they come.
void LogRead(const Bytes& request) {
  const std::vector<RequestedItem> items = RequestedItems(request);
  std::string line = "read " + std::to_string(items.size()) + " items: ";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line += ", ";
    line += ItemAddress(items[i]) + " " + std::to_string(items[i].Amount);
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::string TsapDigits(int tsap) {
  if (tsap < 0) return "----";
  char text[8];
  std::snprintf(text, sizeof text, "%04X", tsap & 0xFFFF);
  return text;
}

// As LogRead: one whole line at once, shared by every link.
void LogConnect(const std::optional<ConnectTsaps>& tsaps, bool refused) {
  std::string line = "connect " + TsapDigits(tsaps ? tsaps->Calling : -1) + "/" +
                     TsapDigits(tsaps ? tsaps->Called : -1) + (refused ? " refused" : "") + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void LinkRelay::PlayHeaderFaults(Bytes& reply, bool readReply, bool clockReply) const {
  const auto meant = [&](const HeaderFault& fault) {
    switch (fault.Target) {
      case HeaderTarget::kReads:
        return readReply;
      case HeaderTarget::kClock:
        return clockReply;
      case HeaderTarget::kSzl:
        return SzlReplyItem(reply).has_value();
      case HeaderTarget::kSetup:
        return IsSetupCommunicationReply(reply);
    }
    return false;
  };
  // Both judged before either changes the reply.
  const bool type = faults_.ReplyPduType.Value >= 0 && meant(faults_.ReplyPduType);
  const bool protocol = faults_.ReplyProtocolId.Value >= 0 && meant(faults_.ReplyProtocolId);
  char text[8];
  if (type && SetS7HeaderByte(reply, 1, static_cast<unsigned char>(faults_.ReplyPduType.Value))) {
    std::snprintf(text, sizeof text, "%02X", faults_.ReplyPduType.Value);
    std::cerr << "plcsim: reply " << replies_ << " sent with S7 PDU type " << text << '\n';
  }
  if (protocol &&
      SetS7HeaderByte(reply, 0, static_cast<unsigned char>(faults_.ReplyProtocolId.Value))) {
    std::snprintf(text, sizeof text, "%02X", faults_.ReplyProtocolId.Value);
    std::cerr << "plcsim: reply " << replies_ << " sent with S7 protocol id " << text << '\n';
  }
}

void LinkRelay::PlayReplyFaults(Bytes& reply) {
  if (conduct_.Identity && RewriteIdentity(reply, *conduct_.Identity)) {
    std::cerr << "plcsim: identity list answered as " << conduct_.Identity->OrderCode << ", "
              << conduct_.Identity->ModuleTypeName << '\n';
  }
  if (faults_.NegotiatePdu >= 0 &&
      RewriteNegotiatedPdu(reply, static_cast<std::uint16_t>(faults_.NegotiatePdu))) {
    std::cerr << "plcsim: negotiated PDU length made " << faults_.NegotiatePdu << '\n';
  }
  if (faults_.Szl != SzlFault::kNone && SpoilSzlReply(reply, faults_.Szl)) {
    std::cerr << "plcsim: system status list reply spoilt\n";
  }
  if (SpoilStateList(reply, faults_.StateList)) {
    std::cerr << "plcsim: operating state's list spoilt\n";
  }
  const int read = read_awaiting_reply_;
  if (read == 0 || !IsReadVarReply(reply)) return;
  read_awaiting_reply_ = 0;
  const std::size_t counterBytes = 2;
  if (read == faults_.ShortReplyAt &&
      ShortenReadReply(reply,
                       counterBytes * static_cast<std::size_t>(faults_.ShortReplyCounters))) {
    std::cerr << "plcsim: read " << read << " answered with " << faults_.ShortReplyCounters
              << " counters\n";
  }
  // As many bytes as a read of 8 counters carries: a claim the client cannot
  // mistake for a short reply of its own size.
  constexpr std::size_t kOverclaimedBytes = 16;
  if (faults_.ItemOverclaim && OverclaimReadItem(reply, kOverclaimedBytes)) {
    std::cerr << "plcsim: read " << read << " answered with an item claiming " << kOverclaimedBytes
              << " bytes it lacks\n";
  }
  if (faults_.ItemOverlong > 0 &&
      LengthenReadItem(reply, static_cast<std::size_t>(faults_.ItemOverlong))) {
    std::cerr << "plcsim: read " << read << " answered with " << faults_.ItemOverlong
              << " bytes more than asked\n";
  }
  if (faults_.ItemCode >= 0 && SetReadItemCode(reply, static_cast<unsigned char>(faults_.ItemCode),
                                               static_cast<std::size_t>(faults_.ItemCodeNth))) {
    std::cerr << "plcsim: read " << read << " answered with item code " << faults_.ItemCode << '\n';
  }
  if (faults_.ItemShort > 0 &&
      ShortenReadItems(reply, static_cast<std::size_t>(faults_.ItemShort))) {
    std::cerr << "plcsim: read " << read << " answered with items " << faults_.ItemShort
              << " bytes short\n";
  }
  if (faults_.ItemTransport >= 0 &&
      SetReadItemTransport(reply, static_cast<unsigned char>(faults_.ItemTransport))) {
    std::cerr << "plcsim: read " << read << " answered with transport size "
              << faults_.ItemTransport << '\n';
  }
  if (faults_.NoPad && DropFillBytes(reply)) {
    std::cerr << "plcsim: read " << read << " answered without fill bytes\n";
  }
  if (faults_.ItemCountOff != 0 && ShiftReadItemCount(reply, faults_.ItemCountOff)) {
    std::cerr << "plcsim: read " << read << " answered with an item count off by "
              << faults_.ItemCountOff << '\n';
  }
  if (read == faults_.WrongLengthAt) {
    // Any number does; the client waits for bytes that never come.
    constexpr std::size_t kMissingBytes = 16;
    OverstateTpktLength(reply, kMissingBytes);
    std::cerr << "plcsim: read " << read << " answered with a TPKT length " << kMissingBytes
              << " bytes too long\n";
  }
}

}  // namespace

FaultProxy::FaultProxy(const std::string& address, std::uint16_t port, std::uint16_t backendPort,
                       LinkFaults faults, CpuConduct conduct)
    : address_(address),
      backend_port_(backendPort),
      faults_(std::move(faults)),
      conduct_(std::move(conduct)) {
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
  SendFramesAtOnce(client);
  Relay& relay = relays_.emplace_back();
  relay.Thread = std::thread(&FaultProxy::RunRelay, this, client, accepted_, std::ref(relay));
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

void FaultProxy::RunRelay(int client, long number, Relay& relay) {
  const int stopFd = stop_pipe_[0];
  bool refuse = false;
  if (faults_.RefuseAll || faults_.RefuseFirst) {
    // Only a connection that asks for something is an attempt to refuse: a
    // client that first tests the port with a bare connect, as the Windows
    // sensor does, must still meet the refusal with its real connect. The
    // request stays queued for the relay.
    if (!WaitForRequest(client, stopFd)) {
      close(client);
      relay.Done = true;
      return;
    }
    refuse = faults_.RefuseAll || !first_attempt_refused_.exchange(true);
  }
  if (refuse) {
    std::cerr << "plcsim: refusing connection " << number << '\n';
    // The connection request is what the client waits an answer for.
    CutAfterGrace(client, stopFd);
  } else if (faults_.Silent) {
    std::cerr << "plcsim: staying silent on connection " << number << '\n';
    DiscardRequests(client, stopFd, kUntilGone);
  } else {
    Forward(client, stopFd, number);
  }
  close(client);
  relay.Done = true;
}

void FaultProxy::Forward(int client, int stopFd, long connection) {
  LinkRelay(client, address_, backend_port_, stopFd, faults_, conduct_, connection).Run();
}

}  // namespace plcsim
