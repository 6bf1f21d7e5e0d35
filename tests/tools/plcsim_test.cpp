// The simulated PLC as the sensor sees it: through the real Snap7 client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "plcsim_faults.h"
#include "snap7.h"
#include "support/plc_simulator.h"
#include "support/process.h"
#include "tools/error_text.h"

namespace {

// A cut link always ends in the client's receive timeout: plcsim cuts only once
// the Snap7 client waits for its answer, and from then on the client watches
// the clock, not the socket.
constexpr int kLinkCutError = static_cast<int>(errIsoRecvPacket) | ETIMEDOUT;
constexpr int kNotAvailable = static_cast<int>(errCliItemNotAvailable);

// Each test has an address of its own so that the tests may run in parallel.
std::string Address(int host) { return "127.0.0." + std::to_string(host); }

// A word no counter of the tests holds, to show which words a read wrote.
constexpr std::uint16_t kUnwritten = 0xA5A5;

class Client {
 public:
  Client() : handle_(Cli_Create()) {}
  ~Client() { Cli_Destroy(&handle_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  int Connect(const std::string& address) { return Cli_ConnectTo(handle_, address.c_str(), 0, 2); }

  // Counters start..start+count-1 as words; `result` gets Cli_CTRead's code.
  std::vector<std::uint16_t> ReadCounters(int start, int count, int& result) {
    std::vector<unsigned char> bytes(2 * static_cast<std::size_t>(count));
    result = Cli_CTRead(handle_, start, count, bytes.data());
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      words.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
    }
    return words;
  }

  // Like ReadCounters, but into a buffer of `bufferWords` words (at least
  // `count`) filled with kUnwritten first, so the words show what was written.
  std::vector<std::uint16_t> ReadCountersOver(int start, int count, std::size_t bufferWords,
                                              int& result) {
    std::vector<unsigned char> bytes(2 * bufferWords, kUnwritten & 0xFF);
    result = Cli_CTRead(handle_, start, count, bytes.data());
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      words.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
    }
    return words;
  }

  S7Object Handle() const { return handle_; }

 private:
  S7Object handle_;
};

std::vector<std::uint16_t> Expected(const std::map<int, std::uint16_t>& set, int start, int count) {
  std::vector<std::uint16_t> words;
  for (int k = start; k < start + count; ++k) {
    const auto value = set.find(k);
    words.push_back(value == set.end() ? 0 : value->second);
  }
  return words;
}

TEST(plcsim, ReadsCounterKAsWordKFromAnyStart) {
  // High and low bytes differ and every counter differs from its neighbours,
  // so a shifted window or swapped bytes cannot pass.
  std::map<int, std::uint16_t> set;
  std::vector<std::string> tokens;
  for (int k : {0, 1, 2, 9, 12, 13, 14, 15, 16, 280, 281, 300, 509, 510, 511}) {
    set[k] = static_cast<std::uint16_t>(0x8000 | k << 4 | (k & 0x0F));
    tokens.push_back(std::to_string(k) + "=" + std::to_string(set[k]));
  }
  set[10] = 0x1234;
  set[11] = 7;
  tokens.insert(tokens.end(), {"10=0x1234", "11=7"});
  ScopedSimulatedPlc plc(Address(200), tokens);

  Client client;
  const int connected = client.Connect(Address(200));
  ASSERT_EQ(connected, 0) << ErrorText(connected);
  struct Window {
    int Start;
    int Count;
  };
  // 231 counters are what one read answer holds at the client's default PDU
  // of 480 bytes; the window ends with counter 511. (A longer read the Snap7
  // client splits, and it asks for the wrong counters after the split.)
  const Window windows[] = {{10, 3}, {11, 4}, {0, 1}, {1, 1}, {8, 9}, {509, 3}, {281, 231}};
  for (const Window& window : windows) {
    SCOPED_TRACE("start " + std::to_string(window.Start) + " count " +
                 std::to_string(window.Count));
    int result = -1;
    const std::vector<std::uint16_t> words =
        client.ReadCounters(window.Start, window.Count, result);
    EXPECT_EQ(result, 0) << ErrorText(result);
    EXPECT_EQ(words, Expected(set, window.Start, window.Count));
  }
}

TEST(plcsim, TakesValuesFromFileAndAsBcd) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/values", "3=0x0102\n4=513   5=0xffff\n\n\t6=1\n");
  ScopedSimulatedPlc plc(Address(201), {"--values", dir + "/values", "--bcd", "6=123", "--bcd",
                                        "7=5", "--bcd", "8=999", "--bcd", "9=0", "9=0x55"});
  Client client;
  ASSERT_EQ(client.Connect(Address(201)), 0);
  int result = -1;
  const std::vector<std::uint16_t> words = client.ReadCounters(3, 8, result);
  ASSERT_EQ(result, 0) << ErrorText(result);
  // A token later on the line wins over an earlier one for the same counter.
  const std::vector<std::uint16_t> expected{0x0102, 0x0201, 0xFFFF, 0x0123,
                                            0x0005, 0x0999, 0x0055, 0x0000};
  EXPECT_EQ(words, expected);
  std::filesystem::remove_all(dir);
}

TEST(plcsim, AnswersOnlyCounterReadsInsideTheBank) {
  ScopedSimulatedPlc plc(Address(202), {"65535=0x4242"});
  Client client;
  ASSERT_EQ(client.Connect(Address(202)), 0);
  unsigned char bytes[4] = {};
  struct Refused {
    const char* What;
    int Result;
  };
  const Refused refused[] = {
      {"counters past the last", Cli_CTRead(client.Handle(), 65535, 2, bytes)},
      {"a data block", Cli_DBRead(client.Handle(), 1, 0, 2, bytes)},
      {"a merker write", Cli_MBWrite(client.Handle(), 0, 2, bytes)},
      {"a timer write", Cli_TMWrite(client.Handle(), 0, 1, bytes)},
      {"a counter write", Cli_CTWrite(client.Handle(), 0, 1, bytes)},
  };
  for (const Refused& attempt : refused) {
    EXPECT_EQ(attempt.Result, kNotAvailable) << attempt.What << ": " << ErrorText(attempt.Result);
  }
  // Refusals are answers, not broken links: the last counter still reads.
  int result = -1;
  EXPECT_EQ(client.ReadCounters(65535, 1, result), std::vector<std::uint16_t>{0x4242});
  EXPECT_EQ(result, 0) << ErrorText(result);
}

TEST(plcsim, FailReadFailsEveryCounterReadOnALiveLink) {
  ScopedSimulatedPlc plc(Address(203), {plcsim::kFailRead, "1=1"});
  Client client;
  ASSERT_EQ(client.Connect(Address(203)), 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    int result = 0;
    client.ReadCounters(1, 1, result);
    EXPECT_EQ(result, kNotAvailable) << "attempt " << attempt << ": " << ErrorText(result);
  }
  std::tm clock{};
  EXPECT_EQ(Cli_GetPlcDateTime(client.Handle(), &clock), 0);
}

TEST(plcsim, PduOptionForcesTheNegotiatedLength) {
  struct Case {
    int Host;
    std::vector<std::string> Options;
    int Negotiated;
  };
  // Without the option the server takes the client's proposal of 480.
  const Case cases[] = {{204, {}, 480}, {205, {"--pdu", "240"}, 240}, {206, {"--pdu", "960"}, 960}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Address(c.Host));
    ScopedSimulatedPlc plc(Address(c.Host), c.Options);
    Client client;
    ASSERT_EQ(client.Connect(Address(c.Host)), 0);
    int requested = 0;
    int negotiated = 0;
    ASSERT_EQ(Cli_GetPduLength(client.Handle(), &requested, &negotiated), 0);
    EXPECT_EQ(negotiated, c.Negotiated);
  }
}

TEST(plcsim, RefuseFailsEveryConnect) {
  ScopedSimulatedPlc plc(Address(207), {plcsim::kRefuse});
  for (int attempt = 0; attempt < 2; ++attempt) {
    Client client;
    const int connected = client.Connect(Address(207));
    EXPECT_EQ(connected, kLinkCutError) << "attempt " << attempt << ": " << ErrorText(connected);
  }
}

// A TCP connect to port 102 that ends without a word, as the Windows sensor
// tests the port before each connect; true when the connect succeeded.
bool KnockAndLeave(const std::string& address) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in plc{};
  plc.sin_family = AF_INET;
  plc.sin_port = htons(102);
  inet_pton(AF_INET, address.c_str(), &plc.sin_addr);
  const bool connected =
      fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&plc), sizeof plc) == 0;
  if (fd >= 0) close(fd);
  return connected;
}

TEST(plcsim, RefuseFirstFailsOnlyTheFirstConnect) {
  ScopedSimulatedPlc plc(Address(208), {plcsim::kRefuseFirst, "4=44"});
  // Connections that ask nothing are no attempt to refuse.
  ASSERT_TRUE(KnockAndLeave(Address(208)));
  ASSERT_TRUE(KnockAndLeave(Address(208)));
  Client client;
  const int refused = client.Connect(Address(208));
  EXPECT_EQ(refused, kLinkCutError) << ErrorText(refused);
  const int retried = client.Connect(Address(208));
  ASSERT_EQ(retried, 0) << ErrorText(retried);
  int result = -1;
  EXPECT_EQ(client.ReadCounters(4, 1, result), std::vector<std::uint16_t>{44});
  EXPECT_EQ(result, 0) << ErrorText(result);
}

TEST(plcsim, DropOnClockCutsTheLinkAtTheClockRead) {
  ScopedSimulatedPlc plc(Address(209), {plcsim::kDropOnClock, "2=0x0202"});
  Client client;
  ASSERT_EQ(client.Connect(Address(209)), 0);
  int result = -1;
  EXPECT_EQ(client.ReadCounters(2, 1, result), std::vector<std::uint16_t>{0x0202});
  EXPECT_EQ(result, 0) << ErrorText(result);

  std::tm clock{};
  const int clockResult = Cli_GetPlcDateTime(client.Handle(), &clock);
  // The low 20 bits carry the TCP and ISO errors, the high ones the errors a
  // CPU answers with; a cut link must show up in the low ones only.
  EXPECT_EQ(clockResult, kLinkCutError) << ErrorText(clockResult);
}

TEST(plcsim, AnswersTheClockWithItsLocalTime) {
  ScopedSimulatedPlc plc(Address(210), {});
  Client client;
  ASSERT_EQ(client.Connect(Address(210)), 0);
  std::tm clock{};
  const int result = Cli_GetPlcDateTime(client.Handle(), &clock);
  ASSERT_EQ(result, 0) << ErrorText(result);
  clock.tm_isdst = -1;
  const std::time_t plcTime = std::mktime(&clock);
  EXPECT_LE(std::abs(std::difftime(plcTime, std::time(nullptr))), 120.0)
      << "PLC clock " << std::asctime(&clock);
}

TEST(plcsim, AcceptsAnyTsapPair) {
  ScopedSimulatedPlc plc(Address(211), {"0=0x0BAD"});
  struct Tsaps {
    std::uint16_t Local;
    std::uint16_t Remote;
  };
  // LOGO! style first, then the pair the rack/slot connect uses, then oddities.
  const Tsaps pairs[] = {{0x1000, 0x2000}, {0x0100, 0x0302}, {0x4D57, 0x4D57}, {0x0200, 0x0201}};
  for (const Tsaps& pair : pairs) {
    SCOPED_TRACE(std::to_string(pair.Local) + "/" + std::to_string(pair.Remote));
    Client client;
    ASSERT_EQ(
        Cli_SetConnectionParams(client.Handle(), Address(211).c_str(), pair.Local, pair.Remote), 0);
    const int connected = Cli_Connect(client.Handle());
    ASSERT_EQ(connected, 0) << ErrorText(connected);
    int result = -1;
    EXPECT_EQ(client.ReadCounters(0, 1, result), std::vector<std::uint16_t>{0x0BAD});
    EXPECT_EQ(result, 0) << ErrorText(result);
  }
}

TEST(plcsim, DelayMsAnswersReadsLate) {
  ScopedSimulatedPlc plc(Address(212), {plcsim::kDelayMs, "400", "5=5"});
  Client client;
  ASSERT_EQ(client.Connect(Address(212)), 0);
  const auto before = std::chrono::steady_clock::now();
  int result = -1;
  EXPECT_EQ(client.ReadCounters(5, 1, result), std::vector<std::uint16_t>{5});
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(result, 0) << ErrorText(result);
  EXPECT_GE(took.count(), 0.4);
}

// The protocol faults of the proxy, one row each: the calls a sensor makes,
// in its order, and the codes and buffer words the real Snap7 client gives.
// A row ends where the sensor would give up, a failed connect foremost.

constexpr int kTimedOut = kLinkCutError;
constexpr int kResetByPeer = static_cast<int>(errIsoRecvPacket) | ECONNRESET;
constexpr int kBadPdu = static_cast<int>(errIsoInvalidPDU);
constexpr int kPduOverflow = static_cast<int>(errIsoPduOverflow);

// The counters every row's simulator holds.
const std::map<int, std::uint16_t>& FaultRowValues() {
  static const std::map<int, std::uint16_t> values{{0, 0x1000},   {1, 0x0101},   {2, 0x0202},
                                                   {3, 0x0303},   {4, 0x0404},   {110, 0x0110},
                                                   {111, 0x0111}, {222, 0x0222}, {223, 0x0223}};
  return values;
}

std::vector<std::uint16_t> Counters(int start, int count) {
  return Expected(FaultRowValues(), start, count);
}

std::vector<std::uint16_t> Unwritten(int count) {
  return std::vector<std::uint16_t>(static_cast<std::size_t>(count), kUnwritten);
}

std::vector<std::uint16_t> Join(std::initializer_list<std::vector<std::uint16_t>> parts) {
  std::vector<std::uint16_t> words;
  for (const auto& part : parts) words.insert(words.end(), part.begin(), part.end());
  return words;
}

// One Snap7 call of a row and what it must give.
struct Call {
  enum Kind { kConnect, kNegotiatedPdu, kClock, kRead, kDisconnect };
  Kind What;
  // The call's code; for kNegotiatedPdu the length Cli_GetPduLength reports.
  int Result;
  // kRead: Cli_CTRead of Count counters from Start into a buffer of
  // Buffer.size() words, which must hold Buffer afterwards.
  int Start = 0;
  int Count = 0;
  std::vector<std::uint16_t> Buffer;
};

Call Connect(int result) { return {Call::kConnect, result, 0, 0, {}}; }
Call NegotiatedPdu(int length) { return {Call::kNegotiatedPdu, length, 0, 0, {}}; }
Call Clock(int result) { return {Call::kClock, result, 0, 0, {}}; }
// Empties the socket of what the PLC left in it; the row's hang guard
// catches a disconnect that waits for the PLC.
Call Disconnect() { return {Call::kDisconnect, 0, 0, 0, {}}; }
Call Read(int start, int count, int result, std::vector<std::uint16_t> buffer) {
  return {Call::kRead, result, start, count, std::move(buffer)};
}

struct LinkFaultRow {
  const char* Name;
  int Host;
  std::vector<std::string> Options;
  std::vector<Call> Calls;
};

void PrintTo(const LinkFaultRow& row, std::ostream* out) {
  *out << row.Name << " (";
  for (const std::string& option : row.Options) *out << ' ' << option;
  *out << " )";
}

std::vector<LinkFaultRow> LinkFaultRows() {
  using namespace plcsim;
  return {
      // A PDU of 18 or 19 leaves no room for a counter: Cli_CTRead would then
      // ask for 0 counters forever, so these rows only connect.
      {"NegotiatePdu18", 150, {kNegotiatePdu, "18"}, {Connect(0), NegotiatedPdu(18)}},
      {"NegotiatePdu19", 151, {kNegotiatePdu, "19"}, {Connect(0), NegotiatedPdu(19)}},
      // 240 holds 111 counters a read; Snap7 asks the second slice from
      // counter 0 + 2 * 111, not from 111.
      {"NegotiatePdu240",
       152,
       {kNegotiatePdu, "240"},
       {Connect(0), NegotiatedPdu(240),
        Read(0, 113, 0, Join({Counters(0, 111), Counters(222, 2)}))}},
      // A reply with fewer counters than asked fails the read and writes
      // nothing of it; the same read again is whole.
      {"ShortReplyFirstRead",
       153,
       {kShortReply, "1:2"},
       {Connect(0), Read(1, 4, kBadPdu, Unwritten(4)), Read(1, 4, 0, Counters(1, 4))}},
      {"ShortReplyEmptyItem",
       154,
       {kShortReply, "1:0"},
       {Connect(0), Read(1, 4, kBadPdu, Unwritten(4))}},
      // The first slice stands; the short second one fails the read.
      {"ShortReplyLaterSlice",
       155,
       {kNegotiatePdu, "240", kShortReply, "2:1"},
       {Connect(0), Read(0, 115, kBadPdu, Join({Counters(0, 111), Unwritten(4)}))}},
      {"Silent", 156, {kSilent}, {Connect(kTimedOut)}},
      {"SilentAfterConnect",
       157,
       {kSilentAfterConnect},
       {Connect(0), NegotiatedPdu(480), Clock(kTimedOut), Read(1, 2, kTimedOut, Unwritten(2))}},
      {"Garbage", 158, {kGarbage}, {Connect(kBadPdu)}},
      {"GarbageAfterConnect",
       159,
       {kGarbageAfterConnect},
       {Connect(0), Clock(kBadPdu), Read(1, 2, kBadPdu, Unwritten(2))}},
      {"CloseAfterIso", 160, {kCloseAfterIso}, {Connect(kTimedOut)}},
      // The client drains the rest after its timeout, so the link recovers.
      {"WrongLength",
       161,
       {kWrongLength, "1"},
       {Connect(0), Read(1, 2, kTimedOut, Unwritten(2)), Read(1, 2, 0, Counters(1, 2))}},
      // Our correction of Snap7 refuses an item that claims more than the
      // reply carries, and writes nothing.
      {"ItemOverclaim",
       162,
       {kItemOverclaim},
       {Connect(0), Read(1, 1, kBadPdu, Unwritten(1)), Read(1, 8, kBadPdu, Unwritten(8))}},
      // Reassembled from fragments, every reply is whole: the PDU
      // negotiation, the clock and a read of the largest window.
      {"ThreeFragments",
       166,
       {kFragments, "3"},
       {Connect(0), NegotiatedPdu(480), Clock(0), Read(0, 127, 0, Counters(0, 127))}},
      {"FiveFragmentsAtPdu240",
       167,
       {kFragments, "5", kNegotiatePdu, "240"},
       {Connect(0), Read(100, 111, 0, Counters(100, 111)), Read(222, 2, 0, Counters(222, 2))}},
      // The copy of read 1's reply answers read 2, whose PDU reference it
      // does not carry.
      {"DuplicateReply",
       168,
       {kDuplicateReply},
       {Connect(0), Read(1, 2, 0, Counters(1, 2)), Read(3, 2, kBadPdu, Unwritten(2))}},
      // The two replies that overran the client's buffer before our
      // correction: now the clock reads, and the silent link times out.
      {"ClockReplyOfThreeFragments",
       169,
       {kClockFragments, "2000,100,37"},
       {Connect(0), Clock(0), Read(1, 2, kTimedOut, Unwritten(2))}},
      {"ClockReplyOfSixtyOneFragments",
       216,
       {kClockFragments, "1163,0*59,2933"},
       {Connect(0), Clock(0), Read(1, 2, kTimedOut, Unwritten(2))}},
      {"DropOnRead",
       163,
       {kDropOnRead},
       {Connect(0), Clock(0), Read(1, 2, kTimedOut, Unwritten(2)),
        Read(1, 2, kResetByPeer, Unwritten(2))}},
      {"DripSlowlyEnough",
       164,
       {kDripMs, "10"},
       {Connect(0), Clock(0), Read(1, 4, 0, Counters(1, 4))}},
      // At 200 ms a byte the confirm's last 18 bytes take 3.6 s, past the
      // client's receive timeout of 3 s.
      {"DripTooSlowly", 165, {kDripMs, "200"}, {Connect(kTimedOut)}},
      // An item of another size than asked, or with another code than
      // success, or another function's reply is no data: nothing is written,
      // not even into a buffer large enough for all the item claims.
      {"ItemOverlong",
       227,
       {kItemOverlong, "256"},
       {Connect(0), Read(1, 2, kBadPdu, Unwritten(140)), Read(1, 1, kBadPdu, Unwritten(140))}},
      {"ItemCodeZero", 228, {kItemCode, "00"}, {Connect(0), Read(1, 2, kBadPdu, Unwritten(2))}},
      {"ItemCodeAddressOutOfRange",
       229,
       {kItemCode, "05"},
       {Connect(0), Read(1, 2, static_cast<int>(errCliAddressOutOfRange), Unwritten(2))}},
      {"SetupReplyToReads",
       230,
       {kSetupReplyToReads},
       {Connect(0), Clock(0), Read(1, 2, kBadPdu, Unwritten(2))}},
      // Bytes left in the socket after a reply, the PLC then silent: the
      // disconnect empties the socket without waiting for more.
      {"StrayBytes512",
       231,
       {kStrayBytes, "512"},
       {Connect(0), Read(1, 2, 0, Counters(1, 2)), Disconnect()}},
      {"StrayBytes1024",
       232,
       {kStrayBytes, "1024"},
       {Connect(0), Read(1, 2, 0, Counters(1, 2)), Disconnect()}},
      {"OverflowingFragment",
       233,
       {kOverflowingFragment},
       {Connect(0), Read(1, 2, kPduOverflow, Unwritten(2)), Disconnect()}},
      {"CutShortReply",
       234,
       {kCutShortReply},
       {Connect(0), Read(1, 2, kTimedOut, Unwritten(2)), Disconnect()}},
      // A reply laid out as the one asked for, with its reference, whose S7
      // header makes it no answer to the request (a job, user data, another
      // protocol's id): a failed call, nothing written. Before our correction
      // of Snap7 each was taken as the reply; the others stay untouched.
      {"ReadReplyOfPduType07",
       242,
       {kReplyPduType, "07"},
       {Connect(0), Clock(0), Read(1, 2, kBadPdu, Unwritten(2)),
        Read(3, 2, kBadPdu, Unwritten(2))}},
      {"ReadReplyOfProtocolId33",
       243,
       {kReplyProtocolId, "33"},
       {Connect(0), Clock(0), Read(1, 2, kBadPdu, Unwritten(2))}},
      {"ClockReplyOfPduType03",
       244,
       {kReplyPduType, "03:clock"},
       {Connect(0), Clock(kBadPdu), Read(1, 2, 0, Counters(1, 2))}},
      {"SetupReplyOfPduType01", 245, {kReplyPduType, "01:setup"}, {Connect(kBadPdu)}},
  };
}

// Ends the test process when a row outlives its bound, killing its simulator
// first: a Snap7 call that never returns cannot be interrupted otherwise.
class HangGuard {
 public:
  HangGuard(std::string what, pid_t simulator, std::chrono::seconds bound)
      : thread_([this, what, simulator, bound] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (done_.wait_for(lock, bound, [this] { return finished_; })) return;
          std::fprintf(stderr, "%s did not end within %lld s\n", what.c_str(),
                       static_cast<long long>(bound.count()));
          kill(simulator, SIGKILL);
          std::_Exit(1);
        }) {}
  ~HangGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

class plcsimLinkFault : public testing::TestWithParam<LinkFaultRow> {};

TEST_P(plcsimLinkFault, ClientSeesTheFault) {
  const LinkFaultRow& row = GetParam();
  std::vector<std::string> options = row.Options;
  for (const auto& [counter, value] : FaultRowValues()) {
    options.push_back(std::to_string(counter) + "=" + std::to_string(value));
  }
  ScopedSimulatedPlc plc(Address(row.Host), options);
  // Each call ends within a few receive timeouts of 3 s.
  HangGuard guard(std::string("row ") + row.Name, plc.Plc().Pid, std::chrono::seconds(60));

  Client client;
  for (std::size_t i = 0; i < row.Calls.size(); ++i) {
    const Call& call = row.Calls[i];
    SCOPED_TRACE("call " + std::to_string(i + 1));
    int result = -1;
    switch (call.What) {
      case Call::kConnect:
        result = client.Connect(Address(row.Host));
        EXPECT_EQ(result, call.Result) << ErrorText(result);
        break;
      case Call::kNegotiatedPdu: {
        int requested = 0;
        int negotiated = 0;
        ASSERT_EQ(Cli_GetPduLength(client.Handle(), &requested, &negotiated), 0);
        EXPECT_EQ(negotiated, call.Result);
        break;
      }
      case Call::kClock: {
        std::tm clock{};
        result = Cli_GetPlcDateTime(client.Handle(), &clock);
        EXPECT_EQ(result, call.Result) << ErrorText(result);
        break;
      }
      case Call::kRead: {
        const std::vector<std::uint16_t> words =
            client.ReadCountersOver(call.Start, call.Count, call.Buffer.size(), result);
        EXPECT_EQ(result, call.Result) << ErrorText(result);
        EXPECT_EQ(words, call.Buffer);
        break;
      }
      case Call::kDisconnect: {
        const auto start = std::chrono::steady_clock::now();
        result = Cli_Disconnect(client.Handle());
        EXPECT_EQ(result, call.Result) << ErrorText(result);
        // Generous: only a wait for the silent PLC should fail it.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  2.0);
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(plcsim, plcsimLinkFault, testing::ValuesIn(LinkFaultRows()),
                         [](const testing::TestParamInfo<LinkFaultRow>& row) {
                           return std::string(row.param.Name);
                         });

// The refusals and identities a setup assistant explains, each through the
// real client with the code and text it gives.

// Every refusal below is an answer, so the client's receive timeout, which
// a bare close or silence would cost, must not be what ends a call.
constexpr double kReceiveTimeoutSeconds = 3.0;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(plcsim, AcceptTsapRefusesOtherTsapsAtOnce) {
  ScopedSimulatedPlc plc(Address(217),
                         {plcsim::kAcceptTsap, "0102,0100/0200,4D57/0201", "4=0x0404"});
  struct Attempt {
    const char* What;
    // -1: Cli_ConnectTo rack 0 slot `Remote`; else Cli_SetConnectionParams.
    int Local;
    int Remote;
    bool Accepted;
  };
  const Attempt attempts[] = {
      {"rack 0 slot 2", -1, 2, true},
      {"LOGO! pair", 0x0100, 0x0200, true},
      {"listed remote with any local", 0x1000, 0x0102, true},
      {"third pair", 0x4D57, 0x0201, true},
      {"rack 0 slot 1", -1, 1, false},
      {"listed remote, other local", 0x1000, 0x0200, false},
      {"listed local, other remote", 0x0100, 0x0201, false},
      {"listed pair reversed", 0x0200, 0x0100, false},
  };
  for (const Attempt& attempt : attempts) {
    SCOPED_TRACE(attempt.What);
    Client client;
    const auto connect = [&] {
      if (attempt.Local < 0) {
        return Cli_ConnectTo(client.Handle(), Address(217).c_str(), 0, attempt.Remote);
      }
      Cli_SetConnectionParams(client.Handle(), Address(217).c_str(),
                              static_cast<word>(attempt.Local), static_cast<word>(attempt.Remote));
      return Cli_Connect(client.Handle());
    };
    if (attempt.Accepted) {
      const int connected = connect();
      ASSERT_EQ(connected, 0) << ErrorText(connected);
      int result = -1;
      EXPECT_EQ(client.ReadCounters(4, 1, result), std::vector<std::uint16_t>{0x0404});
      EXPECT_EQ(result, 0) << ErrorText(result);
      continue;
    }
    // The sensor tries twice; both must be refused alike, neither by a timeout.
    const auto start = std::chrono::steady_clock::now();
    for (int retry = 0; retry < 2; ++retry) {
      EXPECT_EQ(ErrorText(connect()), "0x00030000  ISO : Bad PDU format") << "attempt " << retry;
    }
    EXPECT_LT(SecondsSince(start), kReceiveTimeoutSeconds);
  }
}

TEST(plcsim, NoCounterAreaFailsCounterReadsOnALiveLink) {
  ScopedSimulatedPlc plc(Address(218), {plcsim::kNoCounterArea, "1=0x0101"});
  Client client;
  ASSERT_EQ(client.Connect(Address(218)), 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    int result = 0;
    EXPECT_EQ(client.ReadCountersOver(1, 2, 2, result), Unwritten(2));
    EXPECT_EQ(ErrorText(result), "0x00C00000 CPU : Item not available") << "attempt " << attempt;
  }
  std::tm clock{};
  EXPECT_EQ(Cli_GetPlcDateTime(client.Handle(), &clock), 0);
}

TEST(plcsim, PutGetOffRefusesReadsAndWritesButNotTheClockNorIdentity) {
  ScopedSimulatedPlc plc(Address(219), {plcsim::kPutGetOff, "1=0x0101"});
  Client client;
  ASSERT_EQ(client.Connect(Address(219)), 0);
  const auto start = std::chrono::steady_clock::now();
  int result = 0;
  EXPECT_EQ(client.ReadCountersOver(1, 2, 2, result), Unwritten(2));
  EXPECT_EQ(ErrorText(result), "0x02300000 CLI : function refused by CPU (Unknown error)");
  unsigned char word[2] = {0x12, 0x34};
  EXPECT_EQ(ErrorText(Cli_CTWrite(client.Handle(), 1, 1, word)),
            "0x01400000 CPU : Function not available");
  // The refusal is an answer, and the link still serves the next request.
  EXPECT_EQ(ErrorText(Cli_DBRead(client.Handle(), 1, 0, 2, word)),
            "0x02300000 CLI : function refused by CPU (Unknown error)");
  EXPECT_LT(SecondsSince(start), kReceiveTimeoutSeconds);

  std::tm clock{};
  EXPECT_EQ(Cli_GetPlcDateTime(client.Handle(), &clock), 0);
  TS7OrderCode order{};
  ASSERT_EQ(Cli_GetOrderCode(client.Handle(), &order), 0);
  EXPECT_STREQ(order.Code, "6ES7 315-2EH14-0AB0 ");
  int status = 0;
  EXPECT_EQ(Cli_GetPlcStatus(client.Handle(), &status), 0);
  EXPECT_EQ(status, S7CpuStatusRun);
}

TEST(plcsim, IdentityReplacesOrderCodeAndModuleType) {
  struct Case {
    int Host;
    std::vector<std::string> Options;
    const char* OrderCode;
    const char* ModuleTypeName;
    const char* ModuleName;
  };
  const Case cases[] = {
      // The Snap7 server's own CPU.
      {220, {}, "6ES7 315-2EH14-0AB0 ", "CPU 315-2 PN/DP", "CPU 315-2 PN/DP"},
      {221,
       {plcsim::kIdentity, "6ES7 214-1AG40-0XB0;CPU 1214C DC/DC/DC"},
       "6ES7 214-1AG40-0XB0 ",
       "CPU 1214C DC/DC/DC",
       "CPU 1214C DC/DC/DC"},
      // Both fields full, at a PDU that cuts the server's SZL 0x001C answer.
      {222,
       {plcsim::kIdentity, "6ES7 516-3AN01-0AB0X;CPU 1516-3 PN/DP with 32 chars", "--pdu", "240"},
       "6ES7 516-3AN01-0AB0X",
       "CPU 1516-3 PN/DP with 32 chars",
       "CPU 1516-3 PN/DP with 32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Address(c.Host));
    ScopedSimulatedPlc plc(Address(c.Host), c.Options);
    Client client;
    ASSERT_EQ(client.Connect(Address(c.Host)), 0);
    TS7OrderCode order{};
    const int orderResult = Cli_GetOrderCode(client.Handle(), &order);
    ASSERT_EQ(orderResult, 0) << ErrorText(orderResult);
    EXPECT_STREQ(order.Code, c.OrderCode);
    TS7CpuInfo info{};
    const int infoResult = Cli_GetCpuInfo(client.Handle(), &info);
    ASSERT_EQ(infoResult, 0) << ErrorText(infoResult);
    EXPECT_STREQ(info.ModuleTypeName, c.ModuleTypeName);
    EXPECT_STREQ(info.ModuleName, c.ModuleName);
    // The rest of the list is the server's.
    EXPECT_STREQ(info.SerialNumber, "S C-C2UR28922012");
    EXPECT_STREQ(info.ASName, "SNAP7-SERVER");
  }
}

TEST(plcsim, NoIdentityRefusesStatusListsAtOnce) {
  ScopedSimulatedPlc plc(Address(223), {plcsim::kNoIdentity, "1=0x0101"});
  Client client;
  ASSERT_EQ(client.Connect(Address(223)), 0);
  const auto start = std::chrono::steady_clock::now();
  TS7OrderCode order{};
  EXPECT_EQ(ErrorText(Cli_GetOrderCode(client.Handle(), &order)),
            "0x00C00000 CPU : Item not available");
  TS7CpuInfo info{};
  EXPECT_EQ(ErrorText(Cli_GetCpuInfo(client.Handle(), &info)),
            "0x00C00000 CPU : Item not available");
  int status = -1;
  EXPECT_EQ(ErrorText(Cli_GetPlcStatus(client.Handle(), &status)),
            "0x00C00000 CPU : Item not available");
  EXPECT_EQ(status, 0);
  EXPECT_LT(SecondsSince(start), kReceiveTimeoutSeconds);

  int result = -1;
  EXPECT_EQ(client.ReadCounters(1, 1, result), std::vector<std::uint16_t>{0x0101});
  EXPECT_EQ(result, 0) << ErrorText(result);
  std::tm clock{};
  EXPECT_EQ(Cli_GetPlcDateTime(client.Handle(), &clock), 0);
}

// A device that answers the identity lists unlike a CPU: every call that
// reads them fails at once, nothing is written past what arrived, and the
// link still serves reads.
TEST(plcsim, HostileIdentityListsFailTheirCalls) {
  struct Case {
    int Host;
    const char* Mode;
    int StatusResult;
  };
  const Case cases[] = {{235, "empty", kBadPdu},
                        {236, "beyond", kBadPdu},
                        {237, "endless", kBadPdu},
                        // Long enough for the state, too short for the rest.
                        {199, "short", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    ScopedSimulatedPlc plc(Address(c.Host), {plcsim::kHostileSzl, c.Mode, "1=0x0101"});
    HangGuard guard(std::string("identity ") + c.Mode, plc.Plc().Pid, std::chrono::seconds(60));
    Client client;
    ASSERT_EQ(client.Connect(Address(c.Host)), 0);
    const auto start = std::chrono::steady_clock::now();
    TS7OrderCode order{};
    const int orderResult = Cli_GetOrderCode(client.Handle(), &order);
    EXPECT_EQ(orderResult, kBadPdu) << ErrorText(orderResult);
    TS7CpuInfo info{};
    const int infoResult = Cli_GetCpuInfo(client.Handle(), &info);
    EXPECT_EQ(infoResult, kBadPdu) << ErrorText(infoResult);
    EXPECT_STREQ(info.ModuleTypeName, "");
    int status = -1;
    const int statusResult = Cli_GetPlcStatus(client.Handle(), &status);
    EXPECT_EQ(statusResult, c.StatusResult) << ErrorText(statusResult);
    EXPECT_LT(SecondsSince(start), kReceiveTimeoutSeconds);
    int result = -1;
    EXPECT_EQ(client.ReadCounters(1, 1, result), std::vector<std::uint16_t>{0x0101});
    EXPECT_EQ(result, 0) << ErrorText(result);
  }
}

// System status lists whose S7 header makes them no answer to their
// request: every call that reads them fails at once, and reads still work.
TEST(plcsim, IdentityListsOfAnotherHeaderFailTheirCalls) {
  const std::pair<int, const char*> cases[] = {{246, plcsim::kReplyPduType},
                                               {247, plcsim::kReplyProtocolId}};
  for (const auto& [host, option] : cases) {
    SCOPED_TRACE(option);
    // An ack-data (03) where user data (07) belongs; protocol id 00.
    const std::string value = std::string(option) == plcsim::kReplyPduType ? "03:szl" : "00:szl";
    ScopedSimulatedPlc plc(Address(host), {option, value, "1=0x0101"});
    Client client;
    ASSERT_EQ(client.Connect(Address(host)), 0);
    const auto start = std::chrono::steady_clock::now();
    TS7OrderCode order{};
    EXPECT_EQ(ErrorText(Cli_GetOrderCode(client.Handle(), &order)), ErrorText(kBadPdu));
    EXPECT_STREQ(order.Code, "");
    TS7CpuInfo info{};
    EXPECT_EQ(ErrorText(Cli_GetCpuInfo(client.Handle(), &info)), ErrorText(kBadPdu));
    EXPECT_STREQ(info.ModuleTypeName, "");
    int status = -1;
    EXPECT_EQ(ErrorText(Cli_GetPlcStatus(client.Handle(), &status)), ErrorText(kBadPdu));
    EXPECT_LT(SecondsSince(start), kReceiveTimeoutSeconds);
    int result = -1;
    EXPECT_EQ(client.ReadCounters(1, 1, result), std::vector<std::uint16_t>{0x0101});
    EXPECT_EQ(result, 0) << ErrorText(result);
  }
}

// A device that drops what it does not know: the lists time out while the
// clock and the counters are served on a link of their own.
TEST(plcsim, DropIdentityLeavesStatusListsUnanswered) {
  ScopedSimulatedPlc plc(Address(240), {plcsim::kDropIdentity, "1=0x0101"});
  Client silent;
  ASSERT_EQ(silent.Connect(Address(240)), 0);
  TS7OrderCode order{};
  EXPECT_EQ(ErrorText(Cli_GetOrderCode(silent.Handle(), &order)),
            "0x000A006E  ISO : An error occurred during recv TCP : Connection timed out");
  Client client;
  ASSERT_EQ(client.Connect(Address(240)), 0);
  int result = -1;
  EXPECT_EQ(client.ReadCounters(1, 1, result), std::vector<std::uint16_t>{0x0101});
  EXPECT_EQ(result, 0) << ErrorText(result);
}

// The CPU in a slot of its own: rack 0 with that slot connects for every
// connection type, any other place is refused at once.
TEST(plcsim, SlotPlacesTheCpu) {
  ScopedSimulatedPlc plc(Address(241), {plcsim::kSlot, "9"});
  const struct {
    word Type;
    int Rack;
    int Slot;
    bool Accepted;
  } attempts[] = {{CONNTYPE_PG, 0, 9, true},
                  {CONNTYPE_OP, 0, 9, true},
                  {CONNTYPE_BASIC, 0, 9, true},
                  {CONNTYPE_PG, 0, 2, false},
                  {CONNTYPE_PG, 1, 9, false}};
  for (const auto& attempt : attempts) {
    SCOPED_TRACE(std::to_string(attempt.Type) + " " + std::to_string(attempt.Rack) + "/" +
                 std::to_string(attempt.Slot));
    Client client;
    Cli_SetConnectionType(client.Handle(), attempt.Type);
    const int code =
        Cli_ConnectTo(client.Handle(), Address(241).c_str(), attempt.Rack, attempt.Slot);
    EXPECT_EQ(ErrorText(code),
              attempt.Accepted ? ErrorText(0) : "0x00030000  ISO : Bad PDU format");
  }
}

// What the simulator printed after its ready line until it stayed quiet for
// a generous half second: its log lines, written before it answers.
std::string LoggedLines(int fd) {
  std::string text;
  pollfd wait = {fd, POLLIN, 0};
  char c;
  while (poll(&wait, 1, 500) > 0 && read(fd, &c, 1) == 1) text += c;
  return text;
}

// The CPU's one PG connection is held by an engineer's laptop: a PG is
// refused at once, every time, in any slot; an OP and an S7 Basic connect
// and read; a LOGO!'s pair connects unless its remote TSAP is of type 01.
// The log names each request's TSAPs as it came, refused ones marked.
TEST(plcsim, PgTakenRefusesOnlyPgConnections) {
  const std::string address = "127.0.52.1";
  ScopedSimulatedPlc plc(address, {plcsim::kPgTaken, plcsim::kLogConnects, "4=0x0404"});
  const struct {
    const char* What;
    word Type;
    int Slot;   // Cli_ConnectTo rack 0 with this slot, or -1:
    int Local;  // Cli_SetConnectionParams with these
    int Remote;
    bool Accepted;
    const char* Logged;
  } attempts[] = {
      {"PG", CONNTYPE_PG, 2, 0, 0, false, "connect 0100/0102 refused"},
      {"PG again", CONNTYPE_PG, 2, 0, 0, false, "connect 0100/0102 refused"},
      {"OP", CONNTYPE_OP, 2, 0, 0, true, "connect 0100/0202"},
      {"S7 Basic", CONNTYPE_BASIC, 2, 0, 0, true, "connect 0100/0302"},
      {"PG in slot 1", CONNTYPE_PG, 1, 0, 0, false, "connect 0100/0101 refused"},
      {"OP in slot 1", CONNTYPE_OP, 1, 0, 0, true, "connect 0100/0201"},
      {"LOGO! pair", 0, -1, 0x0100, 0x0200, true, "connect 0100/0200"},
      {"remote of type 01", 0, -1, 0x0200, 0x0100, false, "connect 0200/0100 refused"},
  };
  std::string logged;
  for (const auto& attempt : attempts) {
    SCOPED_TRACE(attempt.What);
    Client client;
    const auto start = std::chrono::steady_clock::now();
    int code = 0;
    if (attempt.Slot >= 0) {
      Cli_SetConnectionType(client.Handle(), attempt.Type);
      code = Cli_ConnectTo(client.Handle(), address.c_str(), 0, attempt.Slot);
    } else {
      Cli_SetConnectionParams(client.Handle(), address.c_str(), static_cast<word>(attempt.Local),
                              static_cast<word>(attempt.Remote));
      code = Cli_Connect(client.Handle());
    }
    logged += std::string(attempt.Logged) + "\n";
    if (!attempt.Accepted) {
      EXPECT_EQ(ErrorText(code), "0x00030000  ISO : Bad PDU format");
      EXPECT_LT(SecondsSince(start), kReceiveTimeoutSeconds);
      continue;
    }
    ASSERT_EQ(code, 0) << ErrorText(code);
    int result = -1;
    EXPECT_EQ(client.ReadCounters(4, 1, result), std::vector<std::uint16_t>{0x0404});
    EXPECT_EQ(result, 0) << ErrorText(result);
  }
  EXPECT_EQ(LoggedLines(plc.Plc().ExitWatch), logged);
}

// A PG connection taken and TSAPs not served are refusals of their own: the
// CPU in slot 9 with its PG in use takes only an OP or S7 Basic in slot 9.
TEST(plcsim, PgTakenCombinesWithTheSlot) {
  const std::string address = "127.0.52.2";
  ScopedSimulatedPlc plc(address, {plcsim::kPgTaken, plcsim::kSlot, "9"});
  const struct {
    word Type;
    int Slot;
    bool Accepted;
  } attempts[] = {{CONNTYPE_PG, 9, false},
                  {CONNTYPE_OP, 9, true},
                  {CONNTYPE_BASIC, 9, true},
                  {CONNTYPE_OP, 2, false}};
  for (const auto& attempt : attempts) {
    SCOPED_TRACE(std::to_string(attempt.Type) + " in slot " + std::to_string(attempt.Slot));
    Client client;
    Cli_SetConnectionType(client.Handle(), attempt.Type);
    const int code = Cli_ConnectTo(client.Handle(), address.c_str(), 0, attempt.Slot);
    EXPECT_EQ(ErrorText(code),
              attempt.Accepted ? ErrorText(0) : "0x00030000  ISO : Bad PDU format");
  }
}

// The operating state's tests, on addresses of their own.
std::string StateAddress(int host) { return "127.0.29." + std::to_string(host); }

TEST(plcsim, RunStateIsWhatTheCpuReports) {
  struct Case {
    std::string Address;
    std::vector<std::string> Options;
    int Status;
  };
  const Case cases[] = {
      {Address(224), {}, S7CpuStatusRun},
      {Address(225), {plcsim::kRunState, "run"}, S7CpuStatusRun},
      {Address(226), {plcsim::kRunState, "stop"}, S7CpuStatusStop},
      {StateAddress(1), {plcsim::kRunState, "unknown"}, S7CpuStatusUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Address);
    std::vector<std::string> options = c.Options;
    options.push_back("1=0x0101");
    ScopedSimulatedPlc plc(c.Address, options);
    Client client;
    ASSERT_EQ(client.Connect(c.Address), 0);
    // -1: no state, so a call that writes nothing cannot pass.
    int status = -1;
    const int statusResult = Cli_GetPlcStatus(client.Handle(), &status);
    EXPECT_EQ(statusResult, 0) << ErrorText(statusResult);
    EXPECT_EQ(status, c.Status);
    // A CPU in STOP still answers reads.
    int result = -1;
    EXPECT_EQ(client.ReadCounters(1, 1, result), std::vector<std::uint16_t>{0x0101});
    EXPECT_EQ(result, 0) << ErrorText(result);
  }
}

// The state list as the client reads it: one record of 20 bytes whose
// fourth is the mode byte, or spoilt one way, all else kept. Another list or
// index fails the read; the library returns the other lists as they came,
// for the sensor to refuse.
TEST(plcsim, StateListIsWhatTheCpuSends) {
  struct Case {
    int Host;
    std::vector<std::string> Options;
    int Result;
    int Length;
    int Records;
    int Size;
    unsigned char ModeByte;
  };
  const Case cases[] = {
      {3, {plcsim::kRunState, "startup"}, 0, 20, 1, 24, 0x05},
      {4, {plcsim::kRunState, "hold"}, 0, 20, 1, 24, 0x0A},
      {5, {plcsim::kRunState, "defect"}, 0, 20, 1, 24, 0x0D},
      {6, {plcsim::kRunState, "74"}, 0, 20, 1, 24, 0x74},
      {7, {plcsim::kStateList, "id:0124"}, kBadPdu, 0, 0, 0, 0},
      {8, {plcsim::kStateList, "id:0011"}, kBadPdu, 0, 0, 0, 0},
      {9, {plcsim::kStateList, "index:0001"}, kBadPdu, 0, 0, 0, 0},
      {10, {plcsim::kStateList, "records:0"}, 0, 20, 0, 24, 0x08},
      {11, {plcsim::kStateList, "record-length:0"}, 0, 0, 1, 24, 0x08},
      {12, {plcsim::kStateList, "cut:4", plcsim::kRunState, "stop"}, 0, 4, 1, 8, 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Host);
    std::vector<std::string> options = c.Options;
    options.push_back("1=0x0101");
    ScopedSimulatedPlc plc(StateAddress(c.Host), options);
    Client client;
    ASSERT_EQ(client.Connect(StateAddress(c.Host)), 0);
    TS7SZL list{};
    int size = sizeof list;
    const int result = Cli_ReadSZL(client.Handle(), 0x0424, 0, &list, &size);
    EXPECT_EQ(ErrorText(result), ErrorText(c.Result));
    if (result == 0) {
      EXPECT_EQ(list.Header.LENTHDR, c.Length);
      EXPECT_EQ(list.Header.N_DR, c.Records);
      EXPECT_EQ(size, c.Size);
      EXPECT_EQ(list.Data[3], c.ModeByte);
    }
    // Only the state list is spoilt: the identity lists still answer.
    TS7OrderCode order{};
    EXPECT_EQ(ErrorText(Cli_GetOrderCode(client.Handle(), &order)), ErrorText(0));
  }
}

// A CPU that keeps no list of its operating state but tells who it is.
TEST(plcsim, NoStateListRefusesTheOperatingStateAlone) {
  const std::string address = StateAddress(2);
  ScopedSimulatedPlc plc(address, {plcsim::kNoStateList, plcsim::kIdentity,
                                   "6ES7 214-1AG40-0XB0;CPU 1214C DC/DC/DC", "1=0x0101"});
  Client client;
  ASSERT_EQ(client.Connect(address), 0);
  int status = -1;
  EXPECT_EQ(ErrorText(Cli_GetPlcStatus(client.Handle(), &status)), ErrorText(kNotAvailable));
  EXPECT_EQ(status, 0);

  // The identity lists come from the CPU, not from a refusal.
  TS7OrderCode order{};
  const int orderResult = Cli_GetOrderCode(client.Handle(), &order);
  EXPECT_EQ(orderResult, 0) << ErrorText(orderResult);
  EXPECT_STREQ(order.Code, "6ES7 214-1AG40-0XB0 ");
  TS7CpuInfo info{};
  const int infoResult = Cli_GetCpuInfo(client.Handle(), &info);
  EXPECT_EQ(infoResult, 0) << ErrorText(infoResult);
  EXPECT_STREQ(info.ModuleTypeName, "CPU 1214C DC/DC/DC");

  int result = -1;
  EXPECT_EQ(client.ReadCounters(1, 1, result), std::vector<std::uint16_t>{0x0101});
  EXPECT_EQ(result, 0) << ErrorText(result);
  std::tm clock{};
  EXPECT_EQ(Cli_GetPlcDateTime(client.Handle(), &clock), 0);
  // Asked again on the same link, it is refused again.
  status = -1;
  EXPECT_EQ(ErrorText(Cli_GetPlcStatus(client.Handle(), &status)), ErrorText(kNotAvailable));
}

// Data blocks, markers, inputs and outputs: an address of their own each, so
// the tests may run beside those of the counters.
std::string MemoryAddress(int host) { return "127.0.27." + std::to_string(host); }

using Bytes = std::vector<unsigned char>;

std::string Hex(const Bytes& bytes) {
  std::string text;
  char digits[4];
  for (unsigned char byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
  }
  return text;
}

TEST(plcsim, ServesMemoryAsItsTokensSetIt) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/values", "DB9.DBW0=300 5=0x0505\nMB100=0x7F\n");
  using namespace plcsim;
  // Bare tokens, declarations before and after tokens, and the values file
  // take part beside --set.
  std::vector<std::string> options{"IB1023=0x11", kDb, "10:65536", kDb,        "7:16",
                                   "DB7.DBB3=3",  kDb, "7:4",      "--values", dir + "/values"};
  for (const char* token :
       {"DB5.DBW4=-2",   "DB5.DBD8=21.5",     "DB5.DBX0.3=1",     "DB5.DBX0.0=1",
        "DB5.DBB1=0x80", "MW20=0x1234",       "MD24=-1",          "MB30=-128",
        "M31.7=1",       "M31.6=1",           "M31.6=0",          "MD40=nan",
        "MD44=-inf",     "MD48=-0.125",       "MD52=-2147483648", "IW64=65535",
        "EB66=7",        "QD0=4294967295",    "AB4=0xAB",         "VW2=0x0102",
        "MW8190=9",      "DB10.DBB65535=0xEE"}) {
    options.insert(options.end(), {kSet, token});
  }
  ScopedSimulatedPlc plc(MemoryAddress(1), options);
  Client client;
  ASSERT_EQ(client.Connect(MemoryAddress(1)), 0);
  struct Read {
    const char* What;
    int Area;
    int Block;
    int Start;
    int Amount;
    int WordLen;
    std::string Expected;
  };
  // Byte reads as the sensor makes them, and the wider transport sizes other
  // clients ask for, which must give the same bytes.
  const Read reads[] = {
      {"a DB from its first byte to its last", S7AreaDB, 5, 0, 12, S7WLByte,
       "09800000FFFE000041AC0000"},
      {"an Int of -2", S7AreaDB, 5, 4, 1, S7WLWord, "FFFE"},
      {"a Real of 21.5", S7AreaDB, 5, 8, 1, S7WLReal, "41AC0000"},
      {"a set bit", S7AreaDB, 5, 3, 1, S7WLBit, "01"},
      {"a clear bit beside it", S7AreaDB, 5, 2, 1, S7WLBit, "00"},
      {"markers", S7AreaMK, 0, 20, 12, S7WLByte, "12340000FFFFFFFF00008080"},
      {"Reals and a DInt", S7AreaMK, 0, 40, 4, S7WLDWord, "7FC00000FF800000BE00000080000000"},
      {"the last marker word", S7AreaMK, 0, 8190, 2, S7WLByte, "0009"},
      {"inputs, German and international", S7AreaPE, 0, 64, 3, S7WLByte, "FFFF07"},
      {"the last input byte", S7AreaPE, 0, 1023, 1, S7WLByte, "11"},
      {"outputs", S7AreaPA, 0, 0, 5, S7WLByte, "FFFFFFFFAB"},
      {"V memory is DB1", S7AreaDB, 1, 0, 4, S7WLByte, "00000102"},
      {"a declared DB, later tokens and declarations keep it", S7AreaDB, 7, 12, 4, S7WLByte,
       "00000000"},
      {"a token in a declared DB", S7AreaDB, 7, 0, 4, S7WLByte, "00000003"},
      {"tokens of the values file", S7AreaDB, 9, 0, 2, S7WLByte, "012C"},
      {"a marker of the values file", S7AreaMK, 0, 100, 1, S7WLByte, "7F"},
      // As many bytes as a reply holds at the PDU of 480, up to the last
      // byte a block may have.
      {"the end of the largest block", S7AreaDB, 10, 65536 - 462, 462, S7WLByte,
       std::string(2 * 461, '0') + "EE"},
  };
  for (const Read& read : reads) {
    SCOPED_TRACE(read.What);
    const int width = read.WordLen == S7WLWord                                ? 2
                      : read.WordLen == S7WLReal || read.WordLen == S7WLDWord ? 4
                                                                              : 1;
    Bytes bytes(static_cast<std::size_t>(read.Amount * width), 0xA5);
    const int result = Cli_ReadArea(client.Handle(), read.Area, read.Block, read.Start, read.Amount,
                                    read.WordLen, bytes.data());
    EXPECT_EQ(result, 0) << ErrorText(result);
    EXPECT_EQ(Hex(bytes), read.Expected);
  }
  int result = -1;
  EXPECT_EQ(client.ReadCounters(5, 1, result), std::vector<std::uint16_t>{0x0505});
  EXPECT_EQ(result, 0) << ErrorText(result);
  std::filesystem::remove_all(dir);
}

// One request of many items, as the sensor sends: each refused item carries
// its own code and leaves its neighbours served.
TEST(plcsim, AnswersEachItemOfAMultipleReadOnItsOwn) {
  using namespace plcsim;
  ScopedSimulatedPlc plc(
      MemoryAddress(2),
      {kSet, "DB5.DBW10=0x0A0B", kSet, "MW20=0x1234", kDb, "6:100", kOptimizedDb, "6", kOptimizedDb,
       "8", kSet, "QB1023=0x44", kSet, "T6=0x2345", kSet, "T255=0x0101", "10=0x0110"});
  Client client;
  ASSERT_EQ(client.Connect(MemoryAddress(2)), 0);
  struct Item {
    const char* What;
    int Area;
    int WordLen;
    int Block;
    int Start;
    int Amount;
    const char* Code;
    const char* Expected;
  };
  const std::string served = ErrorText(0);
  const char* const kServed = served.c_str();
  const char* const kOutOfRange = "0x00900000 CPU : Address out of range";
  const char* const kMissing = "0x00C00000 CPU : Item not available";
  const Item items[] = {
      {"a whole DB", S7AreaDB, S7WLByte, 5, 0, 12, kServed, "000000000000000000000A0B"},
      {"markers", S7AreaMK, S7WLByte, 0, 20, 2, kServed, "1234"},
      {"a DB that does not exist", S7AreaDB, S7WLByte, 4, 0, 2, kMissing, "A5A5"},
      {"past a DB's end", S7AreaDB, S7WLByte, 5, 11, 2, kOutOfRange, "A5A5"},
      {"an optimized DB", S7AreaDB, S7WLByte, 6, 0, 2, kOutOfRange, "A5A5"},
      {"an optimized DB never declared", S7AreaDB, S7WLByte, 8, 0, 2, kOutOfRange, "A5A5"},
      {"past the outputs", S7AreaPA, S7WLByte, 0, 1023, 2, kOutOfRange, "A5A5"},
      {"past the markers", S7AreaMK, S7WLByte, 0, 8192, 1, kOutOfRange, "A5"},
      {"timers by number", S7AreaTM, S7WLTimer, 0, 5, 2, kServed, "00002345"},
      {"the last timer", S7AreaTM, S7WLTimer, 0, 255, 1, kServed, "0101"},
      {"past the timers", S7AreaTM, S7WLTimer, 0, 255, 2, kOutOfRange, "A5A5A5A5"},
      {"counters", S7AreaCT, S7WLCounter, 0, 10, 1, kServed, "0110"},
      {"the last output byte", S7AreaPA, S7WLByte, 0, 1023, 1, kServed, "44"},
  };
  std::vector<Bytes> buffers;
  std::vector<TS7DataItem> request;
  for (const Item& item : items) {
    buffers.emplace_back(std::strlen(item.Expected) / 2, 0xA5);
  }
  for (std::size_t i = 0; i < std::size(items); ++i) {
    request.push_back(TS7DataItem{items[i].Area, items[i].WordLen, -1, items[i].Block,
                                  items[i].Start, items[i].Amount, buffers[i].data()});
  }
  const int result =
      Cli_ReadMultiVars(client.Handle(), request.data(), static_cast<int>(request.size()));
  ASSERT_EQ(result, 0) << ErrorText(result);
  for (std::size_t i = 0; i < std::size(items); ++i) {
    SCOPED_TRACE(items[i].What);
    EXPECT_EQ(ErrorText(request[i].Result), items[i].Code);
    EXPECT_EQ(Hex(buffers[i]), items[i].Expected);
  }
}

TEST(plcsim, PlaysAnS7_1200) {
  using namespace plcsim;
  ScopedSimulatedPlc plc(MemoryAddress(3), {kCpu, "s7-1200", kSet, "DB1.DBW0=0x0102", "1=1"});
  const struct {
    int Rack;
    int Slot;
    bool Accepted;
  } places[] = {{0, 1, true}, {0, 2, false}, {1, 1, false}, {0, 0, false}};
  for (const auto& place : places) {
    SCOPED_TRACE(std::to_string(place.Rack) + "/" + std::to_string(place.Slot));
    Client client;
    const int code =
        Cli_ConnectTo(client.Handle(), MemoryAddress(3).c_str(), place.Rack, place.Slot);
    EXPECT_EQ(ErrorText(code), place.Accepted ? ErrorText(0) : "0x00030000  ISO : Bad PDU format");
  }
  Client client;
  ASSERT_EQ(Cli_ConnectTo(client.Handle(), MemoryAddress(3).c_str(), 0, 1), 0);
  TS7OrderCode order{};
  ASSERT_EQ(Cli_GetOrderCode(client.Handle(), &order), 0);
  EXPECT_STREQ(order.Code, "6ES7 214-1AG40-0XB0 ");
  TS7CpuInfo info{};
  ASSERT_EQ(Cli_GetCpuInfo(client.Handle(), &info), 0);
  EXPECT_STREQ(info.ModuleTypeName, "CPU 1214C DC/DC/DC");
  int status = -1;
  EXPECT_EQ(Cli_GetPlcStatus(client.Handle(), &status), 0);
  EXPECT_EQ(status, S7CpuStatusRun);
  int result = 0;
  client.ReadCounters(1, 1, result);
  EXPECT_EQ(ErrorText(result), "0x00C00000 CPU : Item not available");
  // Its IEC timers live in data blocks too.
  Bytes timer(2);
  EXPECT_EQ(ErrorText(Cli_TMRead(client.Handle(), 0, 1, timer.data())),
            "0x00C00000 CPU : Item not available");
  Bytes word(2);
  EXPECT_EQ(Cli_DBRead(client.Handle(), 1, 0, 2, word.data()), 0);
  EXPECT_EQ(Hex(word), "0102");
}

// The read faults hold for memory as for counters: --fail-read refuses every
// item; --delay-ms delays a request once, not once per item.
TEST(plcsim, ReadFaultsApplyToMemoryReads) {
  using namespace plcsim;
  const auto readThree = [](S7Object handle, std::vector<TS7DataItem>& items, Bytes& bytes) {
    bytes.assign(6, 0xA5);
    items = {{S7AreaDB, S7WLByte, -1, 5, 0, 2, bytes.data()},
             {S7AreaMK, S7WLByte, -1, 0, 0, 2, bytes.data() + 2},
             {S7AreaPE, S7WLByte, -1, 0, 0, 2, bytes.data() + 4}};
    return Cli_ReadMultiVars(handle, items.data(), 3);
  };
  std::vector<TS7DataItem> items;
  Bytes bytes;
  {
    ScopedSimulatedPlc plc(MemoryAddress(4), {kFailRead, kSet, "DB5.DBW0=1", kSet, "MW0=2"});
    Client client;
    ASSERT_EQ(client.Connect(MemoryAddress(4)), 0);
    ASSERT_EQ(readThree(client.Handle(), items, bytes), 0);
    for (const TS7DataItem& item : items) {
      EXPECT_EQ(ErrorText(item.Result), "0x00C00000 CPU : Item not available");
    }
    EXPECT_EQ(Hex(bytes), "A5A5A5A5A5A5");
  }
  ScopedSimulatedPlc plc(MemoryAddress(5),
                         {kDelayMs, "1000", kSet, "DB5.DBW0=1", kSet, "MW0=2", kSet, "IW0=3"});
  Client client;
  ASSERT_EQ(client.Connect(MemoryAddress(5)), 0);
  for (int request = 0; request < 2; ++request) {
    SCOPED_TRACE("request " + std::to_string(request));
    const auto start = std::chrono::steady_clock::now();
    const int result = readThree(client.Handle(), items, bytes);
    const double took = SecondsSince(start);
    ASSERT_EQ(result, 0) << ErrorText(result);
    EXPECT_EQ(Hex(bytes), "000100020003");
    EXPECT_GE(took, 1.0);
    // Three delays would be 3 s, past the client's receive timeout.
    EXPECT_LT(took, 2.5);
  }
}

TEST(plcsim, RejectsBadCommandLinesWithStatus2) {
  const std::string dir = MakeTempDir();
  WriteFile(dir + "/values", "1=2\n3=x\n");
  WriteFile(dir + "/memory", "MW0=1\nIW2=x\n");
  struct Case {
    std::vector<std::string> Args;
    std::string Culprit;
  };
  const Case cases[] = {
      {{"10"}, "'10'"},
      {{"=5"}, "'=5'"},
      {{"10="}, "'10='"},
      {{"x=1"}, "'x=1'"},
      {{"10=0x1G"}, "'10=0x1G'"},
      {{"10=0x"}, "'10=0x'"},
      {{"10=65536"}, "'10=65536'"},
      {{"10=1.5"}, "'10=1.5'"},
      {{"65536=1"}, "'65536=1'"},
      {{"10=-1"}, "'10=-1'"},
      {{"-1=5"}, "'-1=5'"},
      {{"--bcd", "10=1000"}, "'10=1000'"},
      {{"--bcd", "10=0x12"}, "'10=0x12'"},
      {{"--values", dir + "/values"}, "'3=x'"},
      {{"--values", dir + "/missing"}, dir + "/missing"},
      {{"--frobnicate"}, "'--frobnicate'"},
      {{plcsim::kDelayMs, "soon"}, "'soon'"},
      {{plcsim::kShortReply, "3"}, "'3'"},
      {{plcsim::kShortReply, "0:1"}, "'0'"},
      {{plcsim::kShortReply, "1:-1"}, "'-1'"},
      {{plcsim::kWrongLength, "0"}, "'0'"},
      {{plcsim::kFragments, "0"}, "'0'"},
      {{plcsim::kClockFragments, "4000,97"}, "'4000,97'"},
      {{plcsim::kClockFragments, "1*65"}, "'65'"},
      {{plcsim::kMutate, "-1"}, "'-1'"},
      {{plcsim::kNegotiatePdu, "65536"}, "'65536'"},
      {{plcsim::kDripMs}, plcsim::kDripMs},
      {{"--pdu"}, "--pdu"},
      {{"--pdu", "100"}, "--pdu 100"},
      {{"--address", "0.0.0.0"}, "0.0.0.0"},
      {{"--address", "localhost"}, "'localhost'"},
      {{plcsim::kAcceptTsap, "102"}, "'102'"},
      {{plcsim::kAcceptTsap, "0102,"}, "'0102,'"},
      {{plcsim::kAcceptTsap, "01G2"}, "'01G2'"},
      {{plcsim::kAcceptTsap, "0100/"}, "'0100/'"},
      {{plcsim::kAcceptTsap, "0100/0200/0300"}, "'0100/0200/0300'"},
      {{plcsim::kIdentity, "6ES7 214-1AG40-0XB0"}, "'6ES7 214-1AG40-0XB0'"},
      {{plcsim::kIdentity, ";CPU 1214C"}, "';CPU 1214C'"},
      {{plcsim::kIdentity, "6ES7 214-1AG40-0XB0;"}, "'6ES7 214-1AG40-0XB0;'"},
      {{plcsim::kIdentity, "6ES7 214-1AG40-0XB0XX;CPU"}, "'6ES7 214-1AG40-0XB0XX;CPU'"},
      {{plcsim::kIdentity, "6ES7;A;B"}, "'6ES7;A;B'"},
      {{plcsim::kRunState, "halt"}, "'halt'"},
      {{plcsim::kRunState, "RUN"}, "'RUN'"},
      {{plcsim::kRunState, "8"}, "'8'"},
      {{plcsim::kStateList, "id:124"}, "'id:124'"},
      {{plcsim::kStateList, "cut:20"}, "'20'"},
      {{plcsim::kStateList, "records"}, "''"},
      {{plcsim::kItemOverlong, "0"}, "'0'"},
      {{plcsim::kItemCode, "0"}, "'0'"},
      {{plcsim::kItemCode, "05:21"}, "'21'"},
      {{plcsim::kItemCountOff, "0"}, "'0'"},
      {{plcsim::kItemCountOff, "-21"}, "'21'"},
      {{plcsim::kItemTransport, "4"}, "'4'"},
      {{plcsim::kReplyPduType, "7"}, "'7'"},
      {{plcsim::kReplyProtocolId, "33:reads"}, "'33:reads'"},
      {{plcsim::kItemShort, "0"}, "'0'"},
      {{plcsim::kStrayBytes, "65536"}, "'65536'"},
      {{plcsim::kHostileSzl, "wild"}, "'wild'"},
      {{plcsim::kSet, "DB5.DW4=1"}, "'DB5.DW4=1': DB5.DW4 is no address"},
      {{plcsim::kSet, "db5.dbw4=1"}, "'db5.dbw4=1': db5.dbw4 is no address"},
      {{plcsim::kSet, "DB0.DBW0=1"}, "'DB0.DBW0=1'"},
      {{plcsim::kSet, "M0.8=1"}, "'M0.8=1'"},
      {{plcsim::kSet, "MW=1"}, "'MW=1'"},
      {{plcsim::kSet, "MW20"}, "'MW20'"},
      {{plcsim::kSet, "M0.0=2"}, "'M0.0=2'"},
      {{plcsim::kSet, "MB0=-129"}, "'MB0=-129'"},
      {{plcsim::kSet, "MW0=65536"}, "'MW0=65536'"},
      {{plcsim::kSet, "MW0=1.5"}, "'MW0=1.5'"},
      {{plcsim::kSet, "MD0=1e39"}, "'MD0=1e39'"},
      {{plcsim::kSet, "MD0=0x100000000"}, "'MD0=0x100000000'"},
      {{plcsim::kSet, "MW8191=1"}, "'MW8191=1': MW8191 ends past the area's 8192 bytes"},
      {{plcsim::kSet, "QB1024=1"}, "'QB1024=1'"},
      {{plcsim::kSet, "DB1.DBD65533=1"}, "'DB1.DBD65533=1'"},
      {{"--values", dir + "/memory"}, "'IW2=x'"},
      {{plcsim::kDb, "5"}, "'5'"},
      {{plcsim::kDb, "5:65537"}, "'5:65537'"},
      {{plcsim::kOptimizedDb, "0"}, "'0'"},
      {{plcsim::kCpu, "s7-1500"}, "'s7-1500'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--address", Address(213)};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const ProcessResult run = RunProcess(VANTREL_BIN_DIR "/plcsim", args, "", 10.0);
    SCOPED_TRACE(c.Culprit);
    EXPECT_EQ(run.ExitStatus, 2);
    EXPECT_EQ(run.Stdout, "");
    EXPECT_NE(run.Stderr.find(c.Culprit), std::string::npos) << run.Stderr;
  }
  std::filesystem::remove_all(dir);
}

// Installed as vantrel-plcsim, its help and its complaints must give the
// name a user can type.
TEST(plcsim, NamesItselfAsItWasStarted) {
  const std::string dir = MakeTempDir();
  std::filesystem::create_symlink(VANTREL_BIN_DIR "/plcsim", dir + "/vantrel-plcsim");
  const std::pair<std::string, std::string> cases[] = {
      {VANTREL_BIN_DIR "/plcsim", "plcsim"},
      {dir + "/vantrel-plcsim", "vantrel-plcsim"},
  };
  for (const auto& [program, name] : cases) {
    SCOPED_TRACE(program);
    const ProcessResult help = RunProcess(program, {"--help"}, "", 10.0);
    EXPECT_EQ(help.ExitStatus, 0);
    EXPECT_EQ(help.Stdout.rfind("usage: " + name + " [--address A]", 0), 0u) << help.Stdout;
    // Both ports it takes, so a user knows what must be free.
    EXPECT_NE(help.Stdout.find(" on A:102 "), std::string::npos) << help.Stdout;
    EXPECT_NE(help.Stdout.find(" listens on A:1102,"), std::string::npos) << help.Stdout;
    const ProcessResult wrong = RunProcess(program, {"--frobnicate"}, "", 10.0);
    EXPECT_EQ(wrong.ExitStatus, 2);
    EXPECT_EQ(wrong.Stderr.rfind(name + ": unknown option '--frobnicate'\nusage: " + name + " ", 0),
              0u)
        << wrong.Stderr;
  }
  std::filesystem::remove_all(dir);
}

TEST(plcsim, StopSignalEndsItWithClientsConnected) {
  const std::pair<int, int> cases[] = {{214, SIGTERM}, {215, SIGINT}};
  for (const auto& [host, signal] : cases) {
    SCOPED_TRACE(Address(host));
    ScopedSimulatedPlc plc(Address(host), {"3=3"});
    Client client;
    ASSERT_EQ(client.Connect(Address(host)), 0);
    int result = -1;
    client.ReadCounters(3, 1, result);
    ASSERT_EQ(result, 0) << ErrorText(result);
    plc.Stop(signal);
    client.ReadCounters(3, 1, result);
    EXPECT_NE(result, 0) << "the link outlived the simulator";
  }
}

}  // namespace
