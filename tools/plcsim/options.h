// What the command line asks the simulated PLC to be.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "counter_bank.h"
#include "cpu_answers.h"
#include "memory_areas.h"

namespace plcsim {

// The port clients reach, and where the Snap7 server listens behind the
// proxy, on the same address: each simulator has an address of its own, so
// one fixed port never collides.
inline constexpr std::uint16_t kS7Port = 102;
inline constexpr std::uint16_t kServerPort = 1102;

// Faults the reads suffer inside an otherwise healthy connection.
struct ReadFaults {
  bool Fail = false;
  int DelayMs = 0;
  // The CPU has no counters at all, as an S7-1200 or S7-1500.
  bool NoCounterArea = false;
  // The CPU has no timer area: an S7-1200's IEC timers live in data blocks.
  bool NoTimerArea = false;
};

// The replies a change of the S7 header is played on: every read reply (of
// counters and of values), or instead the clock's, the system status
// lists' or the setup communication's.
enum class HeaderTarget { kReads, kClock, kSzl, kSetup };

// A byte of the S7 header made Value in the replies of Target; -1 is off.
struct HeaderFault {
  int Value = -1;
  HeaderTarget Target = HeaderTarget::kReads;
};

// Faults of the TCP link itself, played by the proxy in front of the server.
// Read numbers count the counter read requests of one link, from 1; 0 is off.
struct LinkFaults {
  bool RefuseAll = false;
  bool RefuseFirst = false;
  bool DropOnClock = false;
  bool ClockUnset = false;
  bool DropOnRead = false;
  bool Silent = false;
  bool SilentAfterConnect = false;
  bool GarbageAtConnect = false;
  bool GarbageAfterConnect = false;
  bool CloseAfterIso = false;
  // The PDU length the setup communication reply is made to say; -1 is off.
  int NegotiatePdu = -1;
  int ShortReplyAt = 0;
  int ShortReplyCounters = 0;
  int WrongLengthAt = 0;
  bool ItemOverclaim = false;
  // Every S7 reply in this many ISO fragments; 1 sends it whole.
  int Fragments = 1;
  bool DuplicateReply = false;
  // ISO payload sizes the clock reply is sent in; empty sends it as it is.
  std::vector<std::size_t> ClockFragments;
  // The seed of the one changed reply per connection; -1 is off.
  long long MutateSeed = -1;
  int DripMs = 0;
  // Every read reply's item carries this many bytes more than asked; 0 is off.
  int ItemOverlong = 0;
  // The return code every successful read reply's item is given; -1 is off.
  int ItemCode = -1;
  // Gives it to this item alone, counted from 1; 0 gives it to every item.
  int ItemCodeNth = 0;
  // Every successful item this many bytes short of what was asked; 0 is off.
  int ItemShort = 0;
  // The transport size every successful item is given; -1 is off.
  int ItemTransport = -1;
  // Odd items are sent without the fill byte that must follow them.
  bool NoPad = false;
  // Items more (fewer when negative) that a read reply claims; 0 is off.
  int ItemCountOff = 0;
  // One line on standard output per read request relayed.
  bool LogReads = false;
  // One line on standard output per connection request, with its TSAPs.
  bool LogConnects = false;
  // Reads are answered as if they were the setup communication.
  bool SetupReplyToReads = false;
  // What follows the first read reply of a link, which then answers nothing.
  int StrayBytes = 0;
  bool OverflowingFragment = false;
  bool CutShortReply = false;
  SzlFault Szl = SzlFault::kNone;
  // How the operating state's list alone is spoilt.
  StateListFault StateList;
  // The PDU type (ROSCTR) and the protocol id of the S7 header.
  HeaderFault ReplyPduType;
  HeaderFault ReplyProtocolId;
};

// What the CPU lets a client do and tells it about itself, also played by
// the proxy: these are answers a real CPU gives, not faults of the link.
struct CpuConduct {
  // Connection requests to other TSAPs are refused; empty accepts any.
  std::vector<AcceptedTsap> AcceptTsaps;
  // The connection kept for a programming device is in use: PG connection
  // requests (remote TSAP 01xx) are refused.
  bool PgTaken = false;
  bool PutGetOff = false;
  bool NoIdentity = false;
  bool DropIdentity = false;
  // Refuses the operating state's list alone; the identity lists still answer.
  bool NoStateList = false;
  // Replaces the server's own order code and module type name.
  std::optional<CpuIdentity> Identity;
};

// The byte the CPU reports its operating mode in (SZL 0x0424's bzu-id): bits
// 0 to 3 the mode it is in, bits 4 to 7 the one before. RUN is 08.
inline constexpr int kRunModeByte = 0x08;

struct SimulatorOptions {
  std::string Address = "127.0.0.1";
  // 0 lets the server accept the PDU length the client proposes.
  int PduLength = 0;
  bool Help = false;
  CounterBank Counters;
  PlcMemory Memory;
  ReadFaults Reads;
  LinkFaults Links;
  CpuConduct Conduct;
  int ModeByte = kRunModeByte;
};

// A command line the simulator cannot run with; the message names the culprit.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

SimulatorOptions ParseCommandLine(const std::vector<std::string>& args);

// The name the simulator was started under, for its messages: installed
// beside the sensor it is vantrel-plcsim, in a build folder plcsim.
std::string ProgramName(const char* argv0);

std::string UsageText(const std::string& program);

}  // namespace plcsim
